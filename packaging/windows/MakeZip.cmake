# Makes the release archive from what CPack staged (its External generator runs this script):
# <CPACK_PACKAGE_FILE_NAME>.zip holding the folder of that name with the staged files in it.
#
# The archive is the same wherever and by whomever it is made: its entries in sorted order (CPack's
# own ZIP generator takes them in the order the file system lists them, which differs between
# file systems), each dated SOURCE_DATE_EPOCH (in UTC: a zip's time is local time), and no owner or
# extra time fields (-X: CPack's records the user who built it). The modes are the staged files',
# 644 and 755, as install() sets them.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  # A build by hand has no release time: the archive is dated by the project's release day.
  set(epoch_date "${CPACK_MEMRELEASE_RELEASE_DATE} 00:00:00 UTC")
else()
  set(epoch_date "@$ENV{SOURCE_DATE_EPOCH}")
endif()
find_program(ZIP_PROGRAM zip REQUIRED)

set(top ${CPACK_PACKAGE_FILE_NAME})
set(folder ${CPACK_TEMPORARY_DIRECTORY}/zip/${top})
file(REMOVE_RECURSE ${CPACK_TEMPORARY_DIRECTORY}/zip)
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
set(entries)
foreach(file IN LISTS staged)
  get_filename_component(directory ${folder}/${file} DIRECTORY)
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/${file} DESTINATION ${directory})
  list(APPEND entries ${top}/${file})
endforeach()
list(SORT entries)
if(NOT entries)
  message(FATAL_ERROR "MakeZip: nothing staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
execute_process(COMMAND touch -h -d "${epoch_date}" ${folder} ${entries}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/zip COMMAND_ERROR_IS_FATAL ANY)
set(zip ${CPACK_TEMPORARY_DIRECTORY}/${top}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP_PROGRAM} -q -X -D -9 ${zip} ${entries}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/zip COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
