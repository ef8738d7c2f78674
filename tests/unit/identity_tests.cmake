# The plug-in's identity: the information record, the load step and the version text.
add_executable(identity_tests identity_test.cpp)
target_link_libraries(identity_tests PRIVATE tavinel_core GTest::gtest_main)
gtest_discover_tests(identity_tests TEST_PREFIX "Identity." DISCOVERY_TIMEOUT 30)
