# The settings file's tests (platform/ini.h on the posix back end), with their expected files.
add_executable(ini_tests ini_test.cpp)
target_link_libraries(ini_tests PRIVATE tavinel_platform GTest::gtest_main)
target_compile_definitions(ini_tests PRIVATE
  INI_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/ini_golden")
gtest_discover_tests(ini_tests DISCOVERY_TIMEOUT 30)
