# Packs a copy of the program's skin with some files taken out, for tests of windows whose skin is damaged.
#   cmake -DSOURCE=<repo>/skin -DWORK=<scratch folder> -DOUTPUT=<zip> "-DREMOVE=<glob>|<glob>..." -P make_damaged_skin.cmake
# The globs are relative to the scratch folder ("skin/themes/default/cef/main.xml").
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE} DESTINATION ${WORK})
string(REPLACE "|" ";" patterns "${REMOVE}")
foreach(pattern IN LISTS patterns)
  file(GLOB doomed ${WORK}/${pattern})
  if(NOT doomed)
    message(FATAL_ERROR "make_damaged_skin: nothing matches ${pattern}")
  endif()
  file(REMOVE ${doomed})
endforeach()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip skin/themes WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "make_damaged_skin: packing ${OUTPUT} failed")
endif()
