# The run-time library's conversions: the shared case tables, a ',' separator, a process locale
# with ',' as decimal point, and the clock.
add_executable(rtl_tests rtl_conversion_test.cpp)
target_link_libraries(rtl_tests PRIVATE tavinel_platform GTest::gtest_main)

# A German locale made with the tests, for machines that have none installed; the tests find it
# through LOCPATH when the process cannot set an installed one.
find_program(RTL_LOCALEDEF localedef)
if(RTL_LOCALEDEF AND EXISTS /usr/share/i18n/locales/de_DE)
  set(rtl_locale_dir ${CMAKE_CURRENT_BINARY_DIR}/rtl_locales)
  set(rtl_locale_stamp ${rtl_locale_dir}/made.stamp)
  # localedef's warnings are no failure here: without the locale that test is skipped.
  add_custom_command(OUTPUT ${rtl_locale_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rtl_locale_dir}
    COMMAND sh -c "'${RTL_LOCALEDEF}' -i de_DE -f UTF-8 '${rtl_locale_dir}/de_DE.UTF-8' || true"
    COMMAND ${CMAKE_COMMAND} -E touch ${rtl_locale_stamp}
    COMMENT "Making a German locale for rtl_tests"
    VERBATIM)
  add_custom_target(rtl_test_locale DEPENDS ${rtl_locale_stamp})
  add_dependencies(rtl_tests rtl_test_locale)
  target_compile_definitions(rtl_tests PRIVATE RTL_TEST_LOCPATH="${rtl_locale_dir}")
endif()

gtest_discover_tests(rtl_tests DISCOVERY_TIMEOUT 30)
