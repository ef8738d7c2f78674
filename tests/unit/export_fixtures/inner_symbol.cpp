// A shared library that exports one entry point of the plug-in and one inner C++ function, which
// the export check must refuse.
namespace inner {
int Helper(int value) {
  return value + 1;
}
}  // namespace inner

extern "C" int GermanMount_DLL() {
  return inner::Helper(-1);
}
