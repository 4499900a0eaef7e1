# Build helpers shared by every target folder.

# velloran_module(<name> [LIBS <libraries...>])
# A static library made of the *.cpp and *.h files of the calling folder; dependencies are public so
# that everything linking the module gets what its headers need.
function(velloran_module name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT sources)
        velloran_placeholder_source(sources ${name})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS})
endfunction()

# velloran_test(<name> SOURCES <files...> [LIBS <libraries...>] [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable registered with ctest; the test data folder is ./data beside the sources.
function(velloran_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT VELLORAN_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE VelloranTestMain ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VELLORAN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        VELLORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VELLORAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()

# Adds every direct subfolder of <dir> that holds a CMakeLists.txt.
function(velloran_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

function(velloran_add_optional_subdirectory dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()

# Adds <dir>: through its own CMakeLists.txt when it has one, else each subfolder that has one.
function(velloran_add_tests dir)
    if(NOT VELLORAN_TESTS OR NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        return()
    endif()
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    else()
        velloran_add_subdirectories(${dir})
    endif()
endfunction()

# Sets <var> to a generated empty source, for a target whose folder holds no sources yet.
function(velloran_placeholder_source var name)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp")
    if(NOT EXISTS "${file}")
        file(WRITE "${file}" "// Generated: keeps an umbrella target non-empty.\n")
    endif()
    set(${var} "${file}" PARENT_SCOPE)
endfunction()

# velloran_umbrella(<name> STATIC|SHARED <modules...>): one library made of whole static modules.
function(velloran_umbrella name kind)
    velloran_placeholder_source(source ${name})
    if(kind STREQUAL "SHARED")
        set(objects)
        foreach(module IN LISTS ARGN)
            list(APPEND objects "$<TARGET_OBJECTS:${module}>")
        endforeach()
        add_library(${name} SHARED "${source}" ${objects})
        # The modules' own objects are all inside; linking them privately brings their dependencies.
        target_link_libraries(${name} PRIVATE ${ARGN})
        target_link_libraries(${name} PUBLIC Qt6::Core)
    else()
        add_library(${name} STATIC "${source}")
        target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()

# velloran_fuzz_target(<name> SOURCES <files...> [LIBS <libraries...>])
# A libFuzzer program, built only with clang and tests on; the code under test is compiled into it
# (listed in SOURCES) so that the coverage instrumentation reaches it. Not a ctest test.
function(velloran_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT VELLORAN_TESTS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE Qt6::Core ${ARG_LIBS})
endfunction()
