# A cross build finds no GoogleTest or nlohmann-json built for its target. Both come as sources or headers
# with the build machine's packages, and those compile for any target: build GoogleTest from Debian's
# sources, and copy the JSON headers into the build tree, away from the build machine's other headers.
set(host_packages ${CMAKE_BINARY_DIR}/host-packages)

if(BATTLELOG_BUILD_TESTS AND NOT TARGET GTest::gtest AND EXISTS /usr/src/googletest/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  file(WRITE ${host_packages}/GTest/GTestConfig.cmake "# GoogleTest is built in this tree.\n")
  set(GTest_DIR ${host_packages}/GTest CACHE PATH "" FORCE)
endif()

if(EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake AND EXISTS /usr/include/nlohmann)
  file(COPY /usr/include/nlohmann DESTINATION ${host_packages}/nlohmann_json/include)
  file(COPY /usr/share/cmake/nlohmann_json DESTINATION ${host_packages}/nlohmann_json/share/cmake)
  set(nlohmann_json_DIR ${host_packages}/nlohmann_json/share/cmake/nlohmann_json CACHE PATH "" FORCE)
endif()

# The test programs run under an emulator (Wine), which the tests' own run sets up: list their tests then.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
