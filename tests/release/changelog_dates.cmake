# The reading of debian/changelog's first entry, against GNU date for the same trailers: versions
# with an epoch, a revision and a tilde; dates in zones east and west of UTC that move the day,
# a leap day, the end of a year, a one-digit day, and a date past 2038; and changelogs that must
# stop the configuration rather than give a wrong version or date.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P changelog_dates.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/ChangelogRelease.cmake)
if(DEFINED READ_ONLY)
    morvane_read_changelog(${READ_ONLY})
    return()
endif()

set(cases
    "1.0.0|1.0.0|1.0.0|Tue, 15 Dec 2026 00:00:00 +0000"
    "2:1.2.3~rc1-4|1.2.3~rc1|1.2.3|Wed, 16 Dec 2026 08:59:59 +0900"
    "1.2-1|1.2|1.2|Thu, 01 Jan 1970 00:00:00 +0000"
    "3.0.1+git5-0.1|3.0.1+git5|3.0.1|Tue, 29 Feb 2000 23:30:00 -0100"
    "10|10|10|Sat, 31 Dec 2033 23:59:09 +0000"
    "1.0|1.0|1.0|Mon, 1 Mar 2100 09:08:07 +0530"
    "1.0|1.0|1.0|Fri, 01 Jan 2027 00:00:00 +1400"
    "1.0|1.0|1.0|Thu, 31 Dec 2026 12:00:00 -1200")
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 version)
    list(GET case 1 want_version)
    list(GET case 2 want_project)
    list(GET case 3 date)
    file(WRITE ${WORK_DIR}/changelog
         "morvane (${version}) unstable; urgency=medium\n\n  * A change.\n\n -- A B <a@b.example>  ${date}\n\n"
         "morvane (0.9) unstable; urgency=medium\n\n  * Older.\n\n -- A B <a@b.example>  Mon, 01 Jan 2001 00:00:00 +0000\n")
    morvane_read_changelog(${WORK_DIR}/changelog)
    execute_process(COMMAND date -u -d "${date}" "+%s;%F" OUTPUT_VARIABLE want OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(GET want 0 want_epoch)
    list(GET want 1 want_date)
    set(got "${MORVANE_VERSION} ${MORVANE_PROJECT_VERSION} ${MORVANE_RELEASE_EPOCH} ${MORVANE_RELEASE_DATE}")
    set(wanted "${want_version} ${want_project} ${want_epoch} ${want_date}")
    if(NOT got STREQUAL wanted)
        message(SEND_ERROR "(${version}) ${date}: read as '${got}', not '${wanted}'")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

# A list cannot hold ";", so "|" stands for it in these texts.
set(entry "morvane (1.0) unstable| urgency=medium\n\n  * A change.\n\n")
set(refused
    "${entry} -- A B <a@b.example>  Tue, 15 Dec 2026 00:00 +0000\n"
    "${entry} -- A B <a@b.example>  Tue, 15 Dez 2026 00:00:00 +0000\n"
    "${entry} -- A B <a@b.example>  15 Dec 2026 00:00:00 +0000\n"
    "${entry} -- A B <a@b.example>  Tue, 15 Dec 2026 00:00:00 UTC\n"
    "${entry} -- A B <a@b.example> Tue, 15 Dec 2026 00:00:00 +0000\n"
    "${entry}"
    "morvane 1.0 unstable| urgency=medium\n\n -- A B <a@b.example>  Tue, 15 Dec 2026 00:00:00 +0000\n"
    "morvane (v1.0) unstable| urgency=medium\n\n -- A B <a@b.example>  Tue, 15 Dec 2026 00:00:00 +0000\n"
    "")
set(index 0)
foreach(text IN LISTS refused)
    string(REPLACE "|" ";" text "${text}")
    file(WRITE ${WORK_DIR}/refused-${index} "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DREAD_ONLY=${WORK_DIR}/refused-${index}
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        message(SEND_ERROR "this changelog was taken: ${text}")
        math(EXPR failures "${failures} + 1")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
list(LENGTH cases count)
list(LENGTH refused refused_count)
message("${count} changelog entries read and ${refused_count} refused, ${failures} wrongly")
