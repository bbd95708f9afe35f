# Fails when a linked tool holds a symbol of the emulated program: the PIT
# thread, the text screen, the DOS memory blocks, the host hooks or the
# program logic's entry. The tools link the format library alone.
#
#   cmake -DNM=<nm> -DFILES="<tool>;<tool>" -P check_tool_symbols.cmake
set(_forbidden "sim::(pit_|timer_thread_main|advance_time_to|now_ms|dummy_screen|allocmem_|step_)|_dos_allocmem|_dos_freemem|tessel_main")

foreach(file IN LISTS FILES)
  execute_process(COMMAND "${NM}" -C "${file}" OUTPUT_VARIABLE _symbols
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${_forbidden})[^\n]*" _found "${_symbols}")
  if(_found)
    list(JOIN _found "\n" _lines)
    message(FATAL_ERROR "${file} links program symbols:\n${_lines}")
  endif()
  message(STATUS "${file}: no program symbols")
endforeach()
