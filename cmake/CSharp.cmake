# orvix_add_csharp_library(<target> OUTPUT <file.dll> SOURCES <.cs...> [REFERENCES <target...>]
#                          [FRAMEWORK <assembly name...>] [UNSAFE] [PRODUCT_OUTPUT <file.dll>])
# Compiles a C# library with mcs. SOURCES are relative to the current source directory, or absolute
# (a generated file: configure_file's, or a custom command's of the same directory). REFERENCES
# are targets made by this function; FRAMEWORK names assemblies of the installed Mono, e.g.
# System.Windows.Forms; UNSAFE allows pointer code.
#
# PRODUCT_OUTPUT makes a module that ships: with ORVIX_TEST_HOOKS on, OUTPUT is compiled with
# that symbol defined (code under `#if ORVIX_TEST_HOOKS` is in, for the tests) and PRODUCT_OUTPUT
# once more without it; with it off, OUTPUT alone, without the hooks. Either way the target's
# ORVIX_PRODUCT_ASSEMBLY names the hook-free file, the one to install. Both are compiled from the
# same sources and so keep the same name and version. The product variant references the product
# variants of REFERENCES that have one.
function(orvix_add_csharp_library target)
    cmake_parse_arguments(CS "UNSAFE" "OUTPUT;PRODUCT_OUTPUT" "SOURCES;REFERENCES;FRAMEWORK" ${ARGN})
    set(sources)
    foreach(source IN LISTS CS_SOURCES)
        if(IS_ABSOLUTE "${source}")
            list(APPEND sources "${source}")
        else()
            list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
        endif()
    endforeach()
    set(framework_flags)
    foreach(assembly IN LISTS CS_FRAMEWORK)
        list(APPEND framework_flags "-r:${assembly}.dll")
    endforeach()
    set(unsafe_flag)
    if(CS_UNSAFE)
        set(unsafe_flag -unsafe)
    endif()

    # orvix_compile_csharp(<output> <defines> <the references' property to compile against>)
    function(orvix_compile_csharp output defines reference_property)
        set(reference_flags)
        set(reference_files)
        foreach(reference IN LISTS CS_REFERENCES)
            get_target_property(file ${reference} ${reference_property})
            if(NOT file)
                get_target_property(file ${reference} ORVIX_ASSEMBLY)
            endif()
            list(APPEND reference_flags "-r:${file}")
            list(APPEND reference_files "${file}")
        endforeach()
        get_filename_component(output_dir "${output}" DIRECTORY)
        add_custom_command(
            OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
            COMMAND ${ORVIX_MCS} -nologo -target:library -warnaserror -optimize+ -debug-
                    ${unsafe_flag} ${defines} "-out:${output}" ${reference_flags}
                    ${framework_flags} ${sources}
            DEPENDS ${sources} ${reference_files}
            COMMENT "Compiling managed assembly ${output}"
            VERBATIM)
    endfunction()

    # The thread checks of the window code are in the tests' modules and in a Debug build's.
    set(product_defines)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(product_defines "-define:ORVIX_THREAD_CHECKS")
    endif()
    set(outputs "${CS_OUTPUT}")
    if(NOT CS_PRODUCT_OUTPUT)
        orvix_compile_csharp("${CS_OUTPUT}" "${product_defines}" ORVIX_ASSEMBLY)
    elseif(ORVIX_TEST_HOOKS)
        orvix_compile_csharp("${CS_OUTPUT}" "-define:ORVIX_TEST_HOOKS,ORVIX_THREAD_CHECKS" ORVIX_ASSEMBLY)
        orvix_compile_csharp("${CS_PRODUCT_OUTPUT}" "${product_defines}" ORVIX_PRODUCT_ASSEMBLY)
        list(APPEND outputs "${CS_PRODUCT_OUTPUT}")
    else()
        orvix_compile_csharp("${CS_OUTPUT}" "${product_defines}" ORVIX_PRODUCT_ASSEMBLY)
        set(CS_PRODUCT_OUTPUT "${CS_OUTPUT}")
    endif()
    add_custom_target(${target} ALL DEPENDS ${outputs})
    set_target_properties(${target} PROPERTIES ORVIX_ASSEMBLY "${CS_OUTPUT}")
    if(CS_PRODUCT_OUTPUT)
        set_target_properties(${target} PROPERTIES ORVIX_PRODUCT_ASSEMBLY "${CS_PRODUCT_OUTPUT}")
    endif()
    if(CS_REFERENCES)
        add_dependencies(${target} ${CS_REFERENCES})
    endif()
endfunction()
