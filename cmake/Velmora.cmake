# Shared compiler settings for every target of the project.
add_library(velmora_options INTERFACE)
target_compile_features(velmora_options INTERFACE cxx_std_20)
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(VELMORA_WERROR)
    target_compile_options(velmora_options INTERFACE -Werror)
endif()
target_compile_definitions(velmora_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_STRICT_ITERATORS
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS)
target_include_directories(velmora_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# What the program's own sources add: string concatenations built in one allocation. Linked
# privately, so the tests keep plain QString/QByteArray operator+.
add_library(velmora_strict INTERFACE)
target_compile_definitions(velmora_strict INTERFACE QT_USE_QSTRINGBUILDER)

# velmora_add_test(<module> <name> [LIBS ...] [LABELS ...])
# Builds tests/<module>/tst_<name>.cpp into one executable linked with that module's library.
function(velmora_add_test module name)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
    set(target tst_${module}_${name})
    add_executable(${target} tst_${name}.cpp ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/seatbelt.cpp)
    target_link_libraries(${target} PRIVATE velmora_options velmora_${module} Qt6::Test ${ARG_LIBS})
    add_test(NAME ${module}/${name} COMMAND ${target})
    set_tests_properties(${module}/${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        LABELS "${module};${ARG_LABELS}"
        TIMEOUT 300)
endfunction()

# velmora_add_module(<module> SOURCES ... [DEPENDS ...]): the static library velmora_<module> made
# of the listed source files.
function(velmora_add_module module)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(velmora_${module} STATIC ${ARG_SOURCES})
    target_link_libraries(velmora_${module} PRIVATE velmora_strict PUBLIC velmora_options ${ARG_DEPENDS})
endfunction()

