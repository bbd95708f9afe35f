# Every warning and sanitizer option of the project, in one place.
#
#   TESSEL_SANITIZE  ""         no sanitizer
#                    address    ASan + UBSan
#                    thread     TSan
#                    fuzzer     libFuzzer + ASan + UBSan (clang only)
#   TESSEL_WERROR    treat warnings as errors

set(TESSEL_SANITIZE "" CACHE STRING "Sanitizer build: address, thread, fuzzer")
option(TESSEL_WERROR "Treat warnings as errors" OFF)

add_library(tessel_options INTERFACE)
target_compile_options(tessel_options INTERFACE
  -Wall -Wextra -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor
  $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>)
if(TESSEL_WERROR)
  target_compile_options(tessel_options INTERFACE -Werror)
endif()

if(TESSEL_SANITIZE STREQUAL "address")
  set(_tessel_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
elseif(TESSEL_SANITIZE STREQUAL "thread")
  set(_tessel_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(TESSEL_SANITIZE STREQUAL "fuzzer")
  set(_tessel_san -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tessel_options INTERFACE
    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_coverage_ignore.txt)
elseif(NOT TESSEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "unknown TESSEL_SANITIZE '${TESSEL_SANITIZE}'")
endif()
if(_tessel_san)
  target_compile_options(tessel_options INTERFACE ${_tessel_san})
  target_link_options(tessel_options INTERFACE ${_tessel_san})
endif()
