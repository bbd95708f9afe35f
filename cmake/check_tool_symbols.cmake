# Fails when a linked tool holds a symbol of the emulated program: the PIT
# thread, the text screen, the DOS memory blocks, the host hooks or the
# program logic's entry. The tools link the format library alone. The
# reader's command line (tessel_reader_cli) is built on the tools' skeleton
# (tool_common), below the program: it holds no program symbol either, and
# no tool nor the skeleton holds one of the reader's command line, so that
# the arrow between the two runs one way.
#
#   cmake -DNM=<nm> -DFILES="<tool>;<tool>;<skeleton>" -DREADER_CLI=<library>
#         -P check_tool_symbols.cmake
set(_program "sim::(pit_|timer_thread_main|advance_time_to|now_ms|dummy_screen|allocmem_|step_)|_dos_allocmem|_dos_freemem|tessel_main")
set(_reader_cli "reader_cli::")

function(check_symbols file forbidden what)
  execute_process(COMMAND "${NM}" -C "${file}" OUTPUT_VARIABLE _symbols
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${forbidden})[^\n]*" _found "${_symbols}")
  if(_found)
    list(JOIN _found "\n" _lines)
    message(FATAL_ERROR "${file} links ${what}:\n${_lines}")
  endif()
  message(STATUS "${file}: no ${what}")
endfunction()

foreach(file IN LISTS FILES)
  check_symbols("${file}" "${_program}|${_reader_cli}"
                "program symbols or the reader's command line")
endforeach()
if(READER_CLI)
  check_symbols("${READER_CLI}" "${_program}" "program symbols")
endif()
