# Runs every test file of a folder as its own executable: one loop, so no
# test file can be forgotten or built against the wrong library. PROPERTIES
# are further test properties for every test of those files.
function(tessel_add_tests)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "TESSEL_SHARED_DIR=${TESSEL_SHARED_DIR}"
                 ${T_PROPERTIES})
  endforeach()
endfunction()
