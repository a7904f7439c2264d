# quor_add_test(<name> LABEL <unit|gui|integration> SOURCES ... [LIBS ...] [TIMEOUT s] [QT_APP]
#               [QPA <platform>])
# One GoogleTest executable per area; every test case becomes a CTest test carrying the label.
# QT_APP gives the executable a main() that makes a QApplication first (timers, hand-offs to
# the main thread, widgets); otherwise GoogleTest's own main is used. QPA names the Qt platform
# the cases run on ("offscreen" unless given, e.g. with a screen of a given size).
function(quor_add_test name)
  cmake_parse_arguments(QT "QT_APP" "LABEL;TIMEOUT;QPA" "SOURCES;LIBS" ${ARGN})
  if(NOT QT_LABEL)
    set(QT_LABEL unit)
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  if(NOT QT_QPA)
    set(QT_QPA offscreen)
  endif()
  add_executable(${name} ${QT_SOURCES})
  if(QT_QT_APP)
    set(_main quor_test_qtmain)
  else()
    set(_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${QT_LIBS} quor_test_support GTest::gtest GTest::gmock ${_main} Threads::Threads)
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
      # gtest_discover_tests splits list values, so only one variable fits here; the web
      # engine's sandbox switch is set by `make test` and by the Qt test main.
      ENVIRONMENT "QT_QPA_PLATFORM=${QT_QPA}")
endfunction()
