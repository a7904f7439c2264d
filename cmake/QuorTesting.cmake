# quor_add_test(<name> LABEL <unit|gui|integration> SOURCES ... [LIBS ...] [TIMEOUT s])
# One GoogleTest executable per area; every test case becomes a CTest test carrying the label.
function(quor_add_test name)
  cmake_parse_arguments(QT "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT QT_LABEL)
    set(QT_LABEL unit)
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUOR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    QUOR_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${QT_LABEL}
      TIMEOUT ${QT_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
endfunction()
