# The set-up dialog on the headless form layer, with the test as the observer.
add_executable(setup_tests setup_test.cpp)
target_link_libraries(setup_tests PRIVATE tavinel_setup GTest::gtest_main)
gtest_discover_tests(setup_tests DISCOVERY_TIMEOUT 30)
