// A small host program: loads the plug-in, starts the encoder device, calibrates it on a star,
// prints where the telescope points about once a second, and closes the device.
//
// usage: sample_host [--dll PATH] [--ra HOURS] [--dec DEGREES] [--seconds N]
//   the star defaults to Vega (18.6156 h, +38.7837 deg); the polling to 10 seconds.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#define HOST_STDCALL __stdcall
#else
#include <dlfcn.h>
#define HOST_STDCALL
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

using Init = std::int32_t(HOST_STDCALL*)(std::int32_t*, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, std::int32_t);
using Calibrate = std::int32_t(HOST_STDCALL*)(double, double);
using Check = std::int32_t(HOST_STDCALL*)();
using Getter = std::int32_t(HOST_STDCALL*)(double*);
using Close = std::int32_t(HOST_STDCALL*)();

struct Options {
#if defined(_WIN32)
  std::string dll = "Tavinel_telescope.dll";
#else
  std::string dll = "./libTavinel_telescope.so";
#endif
  double raHours = 18.6156;
  double decDegrees = 38.7837;
  int seconds = 10;
};

// The library and its entry points by name; exits when one is missing.
class Plugin {
 public:
  explicit Plugin(const std::string& path) {
#if defined(_WIN32)
    module_ = LoadLibraryA(path.c_str());
#else
    module_ = dlopen(path.c_str(), RTLD_NOW);
#endif
    if (module_ == nullptr) Fail("cannot load " + path);
  }
  template <typename F>
  F Get(const char* name) const {
#if defined(_WIN32)
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
#else
    void* address = dlsym(module_, name);
#endif
    if (address == nullptr) Fail(std::string("no entry point ") + name);
    return reinterpret_cast<F>(address);
  }

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "sample_host: %s\n", why.c_str());
    std::exit(1);
  }
  void* module_ = nullptr;
};

// Right ascension as hours, minutes and seconds, brought into 0 to 24 h.
std::string FormatRightAscension(double radians) {
  double hours = std::fmod(radians * 12.0 / kPi, 24.0);
  if (hours < 0) hours += 24.0;
  int h = static_cast<int>(hours);
  int m = static_cast<int>((hours - h) * 60.0);
  double s = ((hours - h) * 60.0 - m) * 60.0;
  char text[32];
  std::snprintf(text, sizeof text, "%02dh %02dm %04.1fs", h, m, s);
  return text;
}

// Declination as degrees, minutes and seconds, brought into -90 to +90 degrees (the plug-in
// holds a negative declination as 2π plus its value).
std::string FormatDeclination(double radians) {
  if (radians > kPi) radians -= 2 * kPi;
  double degrees = radians * 180.0 / kPi;
  char sign = degrees < 0 ? '-' : '+';
  degrees = std::fabs(degrees);
  int d = static_cast<int>(degrees);
  int m = static_cast<int>((degrees - d) * 60.0);
  double s = ((degrees - d) * 60.0 - m) * 60.0;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02d\xc2\xb0 %02d' %02.0f\"", sign, d, m, s);
  return text;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--dll") {
      options.dll = argv[i + 1];
    } else if (arg == "--ra") {
      options.raHours = std::atof(argv[i + 1]);
    } else if (arg == "--dec") {
      options.decDegrees = std::atof(argv[i + 1]);
    } else if (arg == "--seconds") {
      options.seconds = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: sample_host [--dll PATH] [--ra HOURS] [--dec DEGREES] "
                           "[--seconds N]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  Plugin plugin(options.dll);
  std::int32_t initValue = 0;
  bool started = plugin.Get<Init>("InitCodeursDevice_DLL")(&initValue, 0, 0, 0, 0, 0) & 0xFF;
  std::printf("encoder device started: %s\n", started ? "yes" : "no");

  double ra = options.raHours * kPi / 12.0;
  double dec = options.decDegrees * kPi / 180.0;
  bool calibrated = plugin.Get<Calibrate>("CalibrateCodeursDevice_DLL")(ra, dec) != 0;
  std::printf("calibrated on RA %s  Dec %s: %s\n", FormatRightAscension(ra).c_str(),
              FormatDeclination(dec).c_str(), calibrated ? "yes" : "no");

  auto check = plugin.Get<Check>("CheckCodeursCodeursDevice_DLL");
  auto getAlpha = plugin.Get<Getter>("GetAlphaCodeursDevice_DLL");
  auto getDelta = plugin.Get<Getter>("GetDeltaCodeursDevice_DLL");
  for (int second = 0; second < options.seconds; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bool opened = check() != 0;
    double alpha = 0, delta = 0;
    getAlpha(&alpha);
    getDelta(&delta);
    std::printf("%3d s  RA %s  Dec %s%s\n", second + 1, FormatRightAscension(alpha).c_str(),
                FormatDeclination(delta).c_str(), opened ? "" : "  (port did not open)");
    std::fflush(stdout);
  }
  bool closed = plugin.Get<Close>("CloseCodeursDevice_DLL")() & 0xFF;
  std::printf("encoder device closed: %s\n", closed ? "yes" : "no");
  return started && calibrated && closed ? 0 : 1;
}
