/* A program that imports GetSystemTimePreciseAsFileTime, which the import check must refuse. */
#define _WIN32_WINNT 0x0602
#include <windows.h>

int main(void) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return (int)(now.dwLowDateTime & 1u);
}
