#The sign - in flag step of start - up, as a library of its own without GTK, so that it can be
#tested apart from the shell.shell_core globs this folder; the source is moved out of it here.
get_target_property(shell_core_sources_now shell_core SOURCES)
    list(REMOVE_ITEM shell_core_sources_now ${CMAKE_CURRENT_SOURCE_DIR} / signin_cli.cpp)
        set_target_properties(shell_core PROPERTIES SOURCES "${shell_core_sources_now}")

            add_library(signin_cli STATIC ${CMAKE_CURRENT_SOURCE_DIR} / signin_cli.cpp)
                target_include_directories(signin_cli PUBLIC ${CMAKE_SOURCE_DIR} / src)
                    target_link_libraries(signin_cli PUBLIC shared_signin)
                        target_link_libraries(shell_core PUBLIC signin_cli)
