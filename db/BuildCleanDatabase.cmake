# cmake -P script: creates the clean database DATABASE from SCHEMA.
# Inputs: ISQL, GFIX (Firebird's tools), SCHEMA, DATABASE, FIREBIRD_CONF_DIR.
# An empty SCHEMA makes a valid database without tables (the family's other
# programs bring their own schema).
#
# The database is built under a temporary name and renamed into place only
# when every statement succeeded, so a failed build never leaves a file that
# looks like a clean database.

foreach(var ISQL GFIX DATABASE FIREBIRD_CONF_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildCleanDatabase: ${var} is not set")
  endif()
endforeach()

get_filename_component(dir ${DATABASE} DIRECTORY)
set(work ${DATABASE}.building)
set(script ${DATABASE}.create.sql)
file(MAKE_DIRECTORY ${dir})
file(REMOVE ${work} ${script})

# isql runs the schema right after creating the file; the owner is SYSDBA,
# reached embedded (no server, no password).
set(input "")
if(SCHEMA)
  set(input "INPUT '${SCHEMA}';\n")
endif()
file(WRITE ${script}
  "SET SQL DIALECT 3;\n"
  "CREATE DATABASE '${work}' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
  "${input}"
  "COMMIT;\n")

set(ENV{FIREBIRD} ${FIREBIRD_CONF_DIR})
execute_process(COMMAND ${ISQL} -q -bail -i ${script}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  file(REMOVE ${work})
  message(FATAL_ERROR "isql-fb failed on ${DATABASE} (${rc}):\n${out}${err}")
endif()

# Forced (synchronous) writes: a power cut at the till must not corrupt the
# database. Firebird 3 creates files that way already; saying so here keeps it
# true whatever the server's defaults become.
execute_process(COMMAND ${GFIX} -write sync ${work} -user SYSDBA
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${work})
  message(FATAL_ERROR "gfix -write sync failed (${rc}):\n${out}${err}")
endif()

# A template that installers and tests copy: readable by all, written by none
# but the build.
file(CHMOD ${work} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE ${script})
file(RENAME ${work} ${DATABASE})
