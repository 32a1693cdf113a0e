# cmake -DNM=nm -DOUT=file -P tools/front_end_exports.cmake OBJECT...
# The dynamic list of build/korvitus: every symbol that the objects of its
# front-end modules use and do not define. The program exports those it
# defines (its machine, its outputs, its C++ runtime), so that a module
# binds to them and not to copies of its own; the others (SDL2, libchafa,
# the C library) match nothing in the program and come from the module's
# own libraries.
# The objects are the arguments after the script's name.
set(objects "")
set(after_script FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_script)
    list(APPEND objects "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL CMAKE_SCRIPT_MODE_FILE)
    set(after_script TRUE)
  endif()
endforeach()
execute_process(COMMAND ${NM} -P ${objects} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed OR NOT objects)
  message(FATAL_ERROR "${NM} failed on '${objects}'")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(used "")
set(defined "")
foreach(line ${lines})
  # "name type ..." lines; each object's listing starts with "file.o:".
  if(line MATCHES "^([^ :]+) U")
    list(APPEND used "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^ :]+) [A-TV-Z]")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES used)
list(REMOVE_ITEM used ${defined})
list(SORT used)
set(text "{\n")
foreach(s ${used})
  string(APPEND text "  ${s};\n")
endforeach()
string(APPEND text "};\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
