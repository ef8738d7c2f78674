# Inputs on which the fuzz targets (tests/fuzz) found faults, kept as unit cases.
add_executable(fuzz_regressions_tests fuzz_regressions_test.cpp)
target_link_libraries(fuzz_regressions_tests PRIVATE tavinel_core GTest::gtest_main)
gtest_discover_tests(fuzz_regressions_tests DISCOVERY_TIMEOUT 30)
