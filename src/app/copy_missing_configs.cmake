# cmake -DSOURCE_DIR=<folder> -DTARGET_DIR=<folder> -P copy_missing_configs.cmake
# Copies config1.ini .. config5.ini that TARGET_DIR lacks.
foreach(n RANGE 1 5)
    if(NOT EXISTS "${TARGET_DIR}/config${n}.ini")
        file(COPY "${SOURCE_DIR}/config${n}.ini" DESTINATION "${TARGET_DIR}")
    endif()
endforeach()
