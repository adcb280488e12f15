# orvix_add_csharp_library(<target> OUTPUT <file.dll> SOURCES <.cs...> [REFERENCES <target...>]
#                          [FRAMEWORK <assembly name...>] [UNSAFE])
# Compiles a C# library with mcs. SOURCES are relative to the current source directory, or absolute
# (a generated file, made by a custom command of the same directory). REFERENCES are targets made by this function; FRAMEWORK names
# assemblies of the installed Mono, e.g. System.Windows.Forms; UNSAFE allows pointer code.
function(orvix_add_csharp_library target)
    cmake_parse_arguments(CS "UNSAFE" "OUTPUT" "SOURCES;REFERENCES;FRAMEWORK" ${ARGN})
    set(sources)
    foreach(source IN LISTS CS_SOURCES)
        if(IS_ABSOLUTE "${source}")
            list(APPEND sources "${source}")
        else()
            list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
        endif()
    endforeach()
    set(reference_flags)
    set(reference_files)
    foreach(reference IN LISTS CS_REFERENCES)
        get_target_property(file ${reference} ORVIX_ASSEMBLY)
        list(APPEND reference_flags "-r:${file}")
        list(APPEND reference_files "${file}")
    endforeach()
    foreach(assembly IN LISTS CS_FRAMEWORK)
        list(APPEND reference_flags "-r:${assembly}.dll")
    endforeach()
    set(unsafe_flag)
    if(CS_UNSAFE)
        set(unsafe_flag -unsafe)
    endif()
    get_filename_component(output_dir "${CS_OUTPUT}" DIRECTORY)
    add_custom_command(
        OUTPUT "${CS_OUTPUT}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
        COMMAND ${ORVIX_MCS} -nologo -target:library -warnaserror -optimize+ -debug- ${unsafe_flag}
                "-out:${CS_OUTPUT}" ${reference_flags} ${sources}
        DEPENDS ${sources} ${reference_files}
        COMMENT "Compiling managed assembly ${CS_OUTPUT}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${CS_OUTPUT}")
    set_target_properties(${target} PROPERTIES ORVIX_ASSEMBLY "${CS_OUTPUT}")
    if(CS_REFERENCES)
        add_dependencies(${target} ${CS_REFERENCES})
    endif()
endfunction()
