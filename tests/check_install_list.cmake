# Checks <build>/install_list.txt (what `./build.sh install` copies): the programs, libraries,
# plug-ins, data folders and the scripts' Python module (python/) a person runs are there, and
# nothing only the tests, the benchmarks, the fuzzers or the build run.
#   cmake -DLIST=<build>/install_list.txt -P check_install_list.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${LIST} entries)
set(failures)
foreach(wanted ./libplatform.so ./libthumbgrid.so ./libpicwindow.so ./libpicdialogs.so
        ./foldergallery ./albumshelf ./hidestarter ./suitesetup ./regsvr32 PLUG/viewerextras.dll
        PLUG/shelfskinalt.dll SYS/ HELP/ PLUG/ python/)
  if(NOT wanted IN_LIST entries)
    list(APPEND failures "missing: ${wanted}")
  endif()
endforeach()
foreach(entry IN LISTS entries)
  if(entry MATCHES "_test$|_bench$|/fuzz_|stub|pftest|previewhost|addonmenu_|_designs?$")
    list(APPEND failures "not for a user: ${entry}")
  endif()
endforeach()
list(LENGTH entries count)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "install list (${count} entries):\n  ${text}")
endif()
message(STATUS "install list: ${count} entries")
