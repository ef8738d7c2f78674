// The export table of the real DLL under Wine: the module name, every name under its ordinal,
// and every entry point called through an assembly thunk that sees what it does to the stack
// pointer, EAX and the floating-point stack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "box_client.h"
#include "nested_host.h"
#include "watcher.h"

extern "C" {
// Filled in by assembly code, so the order and size of the fields are fixed: four 32-bit words and
// then st0 at offset 16. A change here needs the same change in the thunk.
struct ThunkRecord {
  std::uint32_t espBefore, espAfter, eax, edx;
  double st0;
};
void CallThunk(const void* entry, const std::uint32_t* args, std::uint32_t count,
               std::uint32_t eax, std::uint32_t edx, ThunkRecord* out, std::uint32_t popsReal);
}

namespace {

using namespace std::chrono_literals;

// How an entry point answers.
enum class Answers {
  False,    // EAX 0
  True,     // EAX 1
  Boolean,  // EAX 0 or 1, depending on the device
  Real,     // +0.0 in ST(0)
  Address,  // an address in EAX
  Nothing,
};

// stackBytes is the size of the arguments, which the callee itself must remove. A quarter of it is
// the number of stack words, so 20 bytes are five words.
struct Row {
  int ordinal;
  const char* name;
  std::uint32_t stackBytes;
  Answers answers;
};

// Compared with the real export table in both directions: a missing name, a changed ordinal and an
// export without a row all fail. Adding or removing an export therefore means changing this table.
const Row kTable[] = {
    {1, "Init_telescope_Panel_DLL", 12, Answers::Nothing},
    {2, "GermanMount_DLL", 0, Answers::False},
    {3, "TelescopeOuest_DLL", 0, Answers::False},
    {4, "ReturnDLLinfos", 4, Answers::Address},
    {5, "CloseEngineTelescopeDevice_DLL", 0, Answers::True},
    {6, "ShowSpeedEngineDevice_DLL", 4, Answers::True},
    {7, "ShowConsoleEngineDevice_DLL", 4, Answers::True},
    {8, "StartMoonSpeedEngineDevice_DLL", 0, Answers::True},
    {9, "StartSolarSpeedEngineDevice_DLL", 0, Answers::True},
    {10, "ReturnToSideralSpeedEngineDevice_DLL", 0, Answers::True},
    {11, "Stop_ALL_TelescopeEngineDevice_DLL", 0, Answers::True},
    {12, "StopTelescopeEngineDevice_DLL", 8, Answers::True},
    {13, "MoveEventEngineDevice_DLL", 0, Answers::True},
    {14, "MoveEngineDevice_DLL", 8, Answers::True},
    {15, "MoveOffsetDirectADEngineDevice_DLL", 20, Answers::True},
    {16, "GetSpeedDeltaEngineDevice_DLL", 8, Answers::True},
    {17, "GetSpeedAlphaEngineDevice_DLL", 8, Answers::True},
    {18, "InitTelescopeEngineDevice_DLL", 4, Answers::Boolean},
    {19, "CloseTelescopeSeekerDevice_DLL", 0, Answers::True},
    {20, "StopSlewing_TelescopeSeekerDevice_DLL", 0, Answers::True},
    {21, "Execute_TelescopeSeekerDevice_DLL", 8, Answers::True},
    {22, "InitTelescopeSeekerDevice_DLL", 20, Answers::True},
    {23, "AcceptRawPositionCodeursDevice_DLL", 0, Answers::False},
    {24, "GetRawPositionDelta_arcsecCodeursDevice_DLL", 0, Answers::Real},
    {25, "GetRawPositionAlpha_arcsecCodeursDevice_DLL", 0, Answers::Real},
    {26, "GetRawPositionDeltaInit_arcsecCodeursDevice_DLL", 0, Answers::Real},
    {27, "GetRawPositionAlphaInit_arcsecCodeursDevice_DLL", 0, Answers::Real},
    {28, "GetRAWAlphaDeltaCodeursDevice_DLL", 0, Answers::True},  // addresses in EAX and EDX
    {29, "CheckCodeursCodeursDevice_DLL", 0, Answers::Boolean},
    {30, "GetDeltaCodeursDevice_DLL", 4, Answers::True},
    {31, "GetAlphaCodeursDevice_DLL", 4, Answers::True},
    {32, "CalibrateCodeursDevice_DLL", 16, Answers::Boolean},
    {33, "CloseCodeursDevice_DLL", 0, Answers::True},
    {34, "InitCodeursDevice_DLL", 24, Answers::Boolean},
    {35, "GetDLLVer", 0, Answers::Address},
};

// The entry points that answer with a fixed value and change nothing.
bool IsFixed(const Row& row) {
  // The limit on the ordinal is needed because some later entry points, such as
  // CloseCodeursDevice_DLL at 33, answer True as well but act on the device or write through an
  // address. Ordinals 1, 4 and 18 drop out by their kind of answer.
  return (row.answers == Answers::False || row.answers == Answers::True ||
          row.answers == Answers::Real) &&
         row.ordinal < 29;
}

// The settings file of the prefix.
std::filesystem::path IniPath() {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::filesystem::path(folder) / L"tavinel2.ini";
}

std::string FileBytes(const std::filesystem::path& path) {
  // With three null arguments this call stores no value; it makes Windows write out its cached
  // copy of the file, so that the stream below reads the current contents.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, L"tavinel2.ini");
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ExportTable : public ::testing::Test {
 protected:
  // The DLL is loaded once for the whole suite, so its state passes from test to test and the
  // order of the tests counts. The settings file is deleted first so that nothing stored earlier
  // is loaded.
  static void SetUpTestSuite() {
    DeleteFileW(IniPath().c_str());
    module = LoadLibraryW(wine_harness::PluginDllPath().c_str());
    ASSERT_NE(module, nullptr);
  }
  static void TearDownTestSuite() {
    FreeLibrary(module);
    DeleteFileW(IniPath().c_str());
  }

  static const void* Entry(const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(module, name));
  }

  // Calls `row`'s entry point with `args` (the stack words) through the thunk, with EAX and EDX
  // set to `eax` and `edx`, and checks that it removed exactly its stack bytes.
  static ThunkRecord Call(const Row& row, std::vector<std::uint32_t> args,
                          std::uint32_t eax = 0xA5A5A500u, std::uint32_t edx = 0x5A5A5A5Au) {
    const void* entry = Entry(row.name);
    EXPECT_NE(entry, nullptr) << row.name;
    ThunkRecord record{};
    // The record starts zeroed, which would pass for +0.0. This pattern makes an ST(0) that was
    // never stored fail the check.
    std::memset(&record.st0, 0xCC, sizeof record.st0);
    if (entry == nullptr) return record;
    // Brings the arguments to exactly the number of words the entry point removes. Words the
    // caller left out get a pattern: InitCodeursDevice_DLL takes 24 bytes, so one given address is
    // followed by five filler words.
    args.resize(row.stackBytes / 4, 0x13579BDFu);
    CallThunk(entry, args.data(), static_cast<std::uint32_t>(args.size()), eax, edx, &record,
              row.answers == Answers::Real ? 1 : 0);
    EXPECT_EQ(record.espAfter - record.espBefore, row.stackBytes) << row.name;
    return record;
  }

  static const Row& RowOf(const char* name) {
    for (const auto& row : kTable) {
      if (std::strcmp(row.name, name) == 0) return row;
    }
    throw std::runtime_error(name);
  }

  // Calls every fixed entry point and checks its answer.
  static void CallEveryFixedEntryPoint() {
    for (const auto& row : kTable) {
      // Ordinal 28 gets its two addresses in registers and would write through the filler values,
      // so it is called on its own below.
      if (!IsFixed(row) || row.ordinal == 28) continue;
      ThunkRecord r = Call(row, {});
      if (row.answers == Answers::Real) {
        // The bits are compared because -0.0 == 0.0 holds, and a negative zero has to fail here.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &r.st0, sizeof bits);
        EXPECT_EQ(bits, 0u) << row.name << ": +0.0 with all 64 bits zero";
      } else {
        // The whole register counts. EAX goes in as 0xA5A5A500, so code that set only the low byte
        // to 1 would come back with 0xA5A5A501 and fail.
        EXPECT_EQ(r.eax, row.answers == Answers::True ? 1u : 0u) << row.name;
      }
    }
    // Nonzero at first, so the zeros checked below must have been written by the entry point.
    std::int32_t alpha = 0x55555555, delta = 0x55555555;
    ThunkRecord r = Call(RowOf("GetRAWAlphaDeltaCodeursDevice_DLL"), {},
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&alpha)),
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&delta)));
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(delta, 0);
  }

  // The device as the host can see it: the position, the settings file and the box's record;
  // then, through one check on the box's counts as they stand, the port table (the check's port
  // is free: it opens, or fails at once before the start), the calibration reference and the
  // live settings (the resolutions, the senses and the sidereal correction, which give the
  // position that the check reduces the counts to).
  struct Snapshot {
    double alpha, delta;
    std::string ini;
    std::string received;
    std::uint32_t checked;
    double checkedAlpha, checkedDelta;
    bool operator==(const Snapshot&) const = default;
  };
  std::pair<double, double> Position() {
    std::pair<double, double> p{};
    Call(RowOf("GetAlphaCodeursDevice_DLL"),
         {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&p.first))});
    Call(RowOf("GetDeltaCodeursDevice_DLL"),
         {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&p.second))});
    return p;
  }
  Snapshot Take() {
    Snapshot s{};
    std::tie(s.alpha, s.delta) = Position();
    s.ini = FileBytes(IniPath());
    s.received = box.Received();
    s.checked = Call(RowOf("CheckCodeursCodeursDevice_DLL"), {}).eax;
    std::tie(s.checkedAlpha, s.checkedDelta) = Position();
    return s;
  }
  // Calls every fixed entry point three times and checks that nothing the host can see changed.
  void ExpectFixedAnswersChangeNothing() {
    Take();  // so that the position before the calls is the one that a check leaves
    Snapshot before = Take();
    for (int i = 0; i < 3; ++i) CallEveryFixedEntryPoint();
    Snapshot after = Take();
    // Between the two, only the first snapshot's own check sent anything.
    EXPECT_EQ(after.received, before.received + (before.checked ? "Q" : ""));
    before.received = after.received;
    EXPECT_TRUE(after == before);
    EXPECT_EQ(after.checked, before.checked);
    EXPECT_EQ(after.checkedAlpha, before.checkedAlpha);
    EXPECT_EQ(after.checkedDelta, before.checkedDelta);
  }

  std::uint32_t Start() {
    std::int32_t value = 0;
    ThunkRecord r = Call(RowOf("InitCodeursDevice_DLL"),
                         {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&value))});
    // The 700 is expected whatever EAX says: the test with port 7 comes through here too and gets
    // 0 from the start.
    EXPECT_EQ(value, 700);
    return r.eax;
  }
  void WriteIni(const std::string& configuration) {
    // The caller's text brings its own line ends. CORR_SID is written as 0 because its default is
    // on.
    std::ofstream file(IniPath(), std::ios::binary);
    file << "[Configuration]\r\n" << configuration << "[Parameters]\r\nCORR_SID=0\r\n";
  }
  // The motor initialisation on a record of 16 bytes of 0xFF; gives EAX and the record.
  std::pair<std::uint32_t, std::array<std::uint8_t, 16>> InitEngine() {
    std::array<std::uint8_t, 16> record;
    record.fill(0xFF);
    ThunkRecord r = Call(RowOf("InitTelescopeEngineDevice_DLL"),
                         {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.data()))});
    return {r.eax, record};
  }
  static void ExpectFilledRecord(const std::array<std::uint8_t, 16>& record) {
    // Only the first 11 bytes are written. The other five must still hold the 0xFF set by
    // InitEngine, so a write past byte 10 fails.
    const std::uint8_t filled[11] = {0, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record.data(), filled, 11), 0);
    for (std::size_t i = 11; i < record.size(); ++i) EXPECT_EQ(record[i], 0xFF) << i;
  }

  static inline HMODULE module = nullptr;
  boxsim::Client box = boxsim::Client::FromEnvironment();
  wine_harness::MessageBoxWatcher watcher;
};

TEST_F(ExportTable, ModuleNameAndEveryNameUnderItsOrdinal) {
  // The handle of a loaded module is the address of its image, and the offsets in its headers
  // count from there, so each table is found by adding its offset to base.
  auto* base = reinterpret_cast<const std::uint8_t*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "Tavinel_telescope.dll");

  std::map<std::string, DWORD> found;
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // The ordinal table holds indexes counted from zero, and Base turns them into ordinals: index
    // 34 with a Base of 1 is ordinal 35.
    found[reinterpret_cast<const char*>(base + names[i])] = exports->Base + ordinals[i];
  }
  for (const auto& row : kTable) {
    // Checked before the lookup, since operator[] adds an entry for a name it does not find and
    // would upset the count of exports below.
    ASSERT_EQ(found.count(row.name), 1u) << row.name;
    EXPECT_EQ(found[row.name], static_cast<DWORD>(row.ordinal)) << row.name;
  }
  EXPECT_EQ(found.size(), std::size(kTable)) << "no other export";
  EXPECT_EQ(exports->Base, 1u);
  EXPECT_EQ(exports->NumberOfFunctions, 35u) << "ordinals 1 to 35, no gaps";
}

TEST_F(ExportTable, IdentityEntryPointsHandBackTheirAddresses) {
  std::array<std::uint8_t, 24> record;
  record.fill(0xEE);
  auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.data()));
  EXPECT_EQ(Call(RowOf("ReturnDLLinfos"), {address}).eax, address);
  EXPECT_EQ(record[4], 201);
  ThunkRecord version = Call(RowOf("GetDLLVer"), {});
  ASSERT_NE(version.eax, 0u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(version.eax))),
            L"Tavinel DLL version 2.2.1.8");
}

// Relies on the DLL as it was loaded, so this test has to stay ahead of those that call the start.
// The record is filled in even though the answer is false.
TEST_F(ExportTable, MotorInitialisationBeforeTheSettingsAreLoadedAnswersFalseAtOnce) {
  auto start = std::chrono::steady_clock::now();
  auto [eax, record] = InitEngine();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(eax, 0u);
  ExpectFilledRecord(record);
  EXPECT_EQ(watcher.Count(), 0u);
}

TEST_F(ExportTable, FixedAnswersBeforeTheStartBetweenCalibrationsAndAfterTheClose) {
  ExpectFixedAnswersChangeNothing();  // before the encoder start

  WriteIni("Port=1\r\n");
  box.SetCounts(100, 200);
  EXPECT_EQ(Start(), 1u);
  double alpha = 1.0, delta = 0.5;
  // Each double goes on the stack as two 32-bit words, low half first, which is the order its
  // bytes have in memory on x86. The two make the 16 bytes that the calibration removes.
  std::uint32_t words[4];
  std::memcpy(words, &alpha, 8);
  std::memcpy(words + 2, &delta, 8);
  EXPECT_EQ(Call(RowOf("CalibrateCodeursDevice_DLL"), {words[0], words[1], words[2], words[3]}).eax,
            1u);
  box.SetCounts(300, 100);
  EXPECT_EQ(Call(RowOf("CheckCodeursCodeursDevice_DLL"), {}).eax, 1u);
  ExpectFixedAnswersChangeNothing();  // between calibrations
  EXPECT_EQ(Call(RowOf("CalibrateCodeursDevice_DLL"), {words[0], words[1], words[2], words[3]}).eax,
            1u);

  EXPECT_EQ(Call(RowOf("CloseCodeursDevice_DLL"), {}).eax, 1u);
  ExpectFixedAnswersChangeNothing();  // after the close
  EXPECT_EQ(Call(RowOf("CheckCodeursCodeursDevice_DLL"), {}).eax, 1u);  // the port is free
  EXPECT_EQ(watcher.Count(), 0u);
}

TEST_F(ExportTable, MotorInitialisationOpensAndClosesThePort) {
  WriteIni("Port=1\r\n");
  ASSERT_EQ(Start(), 1u);
  // Empties the box's record after the start, so that the check below counts just what the motor
  // initialisation sends.
  box.Clear();
  for (int i = 0; i < 2; ++i) {  // the port is free, and openable again at once
    auto [eax, record] = InitEngine();
    EXPECT_EQ(eax, 1u);
    ExpectFilledRecord(record);
  }
  EXPECT_EQ(box.Received(), "");  // nothing sent
  EXPECT_EQ(Call(RowOf("CheckCodeursCodeursDevice_DLL"), {}).eax, 1u);

  std::uint32_t eax = Call(RowOf("InitTelescopeEngineDevice_DLL"), {0}).eax;  // a null record
  EXPECT_EQ(eax, 1u);
}

TEST_F(ExportTable, MotorInitialisationOnAPortThatDoesNotExist) {
  WriteIni("Port=7\r\n");
  EXPECT_EQ(Start(), 0u);
  // The message is awaited and cleared here, or it would be counted against InitEngine, which must
  // fail without showing one.
  ASSERT_TRUE(watcher.WaitForCount(1, 2000ms));  // the start's own message
  watcher.Clear();
  auto [eax, record] = InitEngine();
  EXPECT_EQ(eax, 0u);
  ExpectFilledRecord(record);
  EXPECT_EQ(watcher.Count(), 0u);
  WriteIni("Port=1\r\n");
  EXPECT_EQ(Start(), 1u);  // the flag of port 7 did not stay set... and port 1 opens
}

TEST_F(ExportTable, MotorInitialisationInsideAMessageBoxThatHoldsThePortAnswersFalseAtOnce) {
  WriteIni("Port=1\r\n");
  ASSERT_EQ(Start(), 1u);
  // Neither 0 nor 1, so an InitEngine that never ran cannot pass for one that answered false.
  std::uint32_t nestedEax = 99;
  std::chrono::steady_clock::duration took{};
  {
    wine_harness::NestedHost host(watcher, [&] {
      auto start = std::chrono::steady_clock::now();
      nestedEax = InitEngine().first;
      took = std::chrono::steady_clock::now() - start;
    });
    box.Command("silent on");  // the check's short answer shows its message with the port held
    EXPECT_EQ(Call(RowOf("CheckCodeursCodeursDevice_DLL"), {}).eax, 1u);
    EXPECT_TRUE(host.Ran());
  }
  EXPECT_EQ(nestedEax, 0u);
  // A short time shows that the nested call did not wait for the port to come free.
  EXPECT_LT(took, 500ms);
  box.Command("silent off");
  auto [eax, record] = InitEngine();  // released afterwards
  EXPECT_EQ(eax, 1u);
}

TEST_F(ExportTable, NullAddressesAreNeverWrittenThrough) {
  for (const char* name : {"GetAlphaCodeursDevice_DLL", "GetDeltaCodeursDevice_DLL"}) {
    // The table gives True for these two, but with a null address they answer 0.
    EXPECT_EQ(Call(RowOf(name), {0}).eax, 0u) << name;
  }
  EXPECT_EQ(Call(RowOf("GetRAWAlphaDeltaCodeursDevice_DLL"), {}, 0, 0).eax, 1u);
  WriteIni("Port=1\r\n");
  // Called directly because Start passes an address and expects 700 in it.
  EXPECT_EQ(Call(RowOf("InitCodeursDevice_DLL"), {0}).eax, 1u);  // starts, stores no 700
  Call(RowOf("Init_telescope_Panel_DLL"), {0});  // no owner: no dialog, 12 bytes removed
  EXPECT_EQ(watcher.Count(), 0u);
}

}  // namespace
