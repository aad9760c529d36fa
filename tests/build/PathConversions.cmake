# Fails when code under SOURCE_DIR/src outside src/platform/ turns a std::string into a
# std::filesystem::path, or a path into a std::string, other than through platform::FsPath and
# platform::Utf8. On Windows the standard library takes such strings in the ANSI code page, not as
# the UTF-8 the program holds, and a name such as "Zoë Łódź" is lost.
#   cmake -DSOURCE_DIR=... -P PathConversions.cmake
#
# What it finds, in each line (comments left out):
#  - a path read back with .string(), .u8string(), .generic_string() or .generic_u8string();
#  - a path made by name, fs::path(...) or fs::path{...}, unless from platform::FsPath or a
#    plain ASCII literal;
#  - a path declared with a string as its first value, fs::path name(...) or = ...;
#  - a std::filesystem function or folder iterator given a string: a literal beyond ASCII, a
#    toStdString() or c_str(), or a name that the file (or its header) declares as a
#    std::string or std::string_view;
#  - a path joined with "/" to such a name.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -P PathConversions.cmake")
endif()

set(fs_functions "absolute|canonical|weakly_canonical|create_directory|create_directories|exists|is_regular_file|is_directory|is_symlink|is_empty|remove|remove_all|rename|file_size|last_write_time|status|symlink_status|copy_file|copy|equivalent|relative|proximate|resize_file|permissions|read_symlink|space|hard_link_count|current_path")
set(fs_name "(std::filesystem|fs)::")
set(identifier "[A-Za-z_][A-Za-z0-9_]*")
# A plain string literal: an ASCII name such as "." means the same in every code page.
set(literal "\"[ -!#-~]*\"")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
set(findings "")

# True in `out` when `text` declares `name` as a std::string or std::string_view.
function(declared_as_string text name out)
  string(REGEX MATCH "std::string(_view)?[ \t]*(const)?[ \t]*&?[ \t]*${name}[^A-Za-z0-9_]" found "${text}")
  if(found)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# True in `out` when the argument text `arg` is a string rather than a path.
function(string_argument text arg out)
  string(STRIP "${arg}" arg)
  set(${out} FALSE PARENT_SCOPE)
  if(arg MATCHES "FsPath\\(" OR arg MATCHES "^${literal}$")
    return()
  endif()
  if(arg MATCHES "^\"" OR arg MATCHES "toStdString|c_str\\(|std::string")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "^[*&]+" "" bare "${arg}")
  if(bare MATCHES "^${identifier}$")
    declared_as_string("${text}" "${bare}" is_string)
    set(${out} ${is_string} PARENT_SCOPE)
  endif()
endfunction()

foreach(source IN LISTS sources)
  if(source MATCHES "^src/platform/")
    continue()
  endif()
  file(READ ${SOURCE_DIR}/${source} content)
  # Declarations may stand in the header beside a source.
  set(declarations "${content}")
  string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
  if(NOT header STREQUAL source AND EXISTS ${SOURCE_DIR}/${header})
    file(READ ${SOURCE_DIR}/${header} header_text)
    string(APPEND declarations "\n${header_text}")
  endif()
  # One line a list item: semicolons would split them.
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REPLACE "<semicolon>" ";" line "${line}")
    string(REGEX REPLACE "//.*$" "" line "${line}")
    set(why "")
    if(line MATCHES "\\.(generic_)?(u8)?string\\(\\)")
      set(why "a path read as a std::string: use platform::Utf8(path)")
    elseif(line MATCHES "${fs_name}path[ \t]*[({]" AND NOT line MATCHES "FsPath\\("
           AND NOT line MATCHES "${fs_name}path[ \t]*[({][ \t]*${literal}[ \t]*[)}]")
      set(why "a path made from a string: use platform::FsPath(string)")
    else()
      set(args "")
      # A path declared with a first value: that value must be no string.
      if(line MATCHES "^[ \t]+.*${fs_name}path[ \t]+${identifier}[ \t]*[({=]([^,;)]*)")
        list(APPEND args "${CMAKE_MATCH_2}")
      endif()
      # The first argument of each call and of each folder iterator made.
      string(REGEX MATCHALL "${fs_name}(${fs_functions})[ \t]*\\([^,)]*" calls "${line}")
      string(REGEX MATCHALL "directory_iterator[ \t]*(${identifier})?[ \t]*\\([^,)]*" iterators "${line}")
      foreach(call IN LISTS calls iterators)
        string(FIND "${call}" "(" open)
        math(EXPR open "${open} + 1")
        string(SUBSTRING "${call}" ${open} -1 arg)
        list(APPEND args "${arg}")
      endforeach()
      foreach(arg IN LISTS args)
        string_argument("${declarations}" "${arg}" is_string)
        if(is_string)
          set(why "a std::filesystem call given a string (${arg}): give it platform::FsPath(string)")
        endif()
      endforeach()
      if(NOT why AND line MATCHES "FsPath\\(|::path\\b|\\.path\\(\\)")
        string(REGEX MATCHALL "/[ \t]*${identifier}" joined "${line}")
        foreach(part IN LISTS joined)
          string(REGEX REPLACE "^/[ \t]*" "" name "${part}")
          declared_as_string("${declarations}" "${name}" is_string)
          if(is_string)
            set(why "a path joined with the string ${name}: use platform::JoinPath, then FsPath")
          endif()
        endforeach()
      endif()
    endif()
    if(why)
      string(STRIP "${line}" shown)
      string(APPEND findings "${source}:${number}: ${why}\n    ${shown}\n")
    endif()
  endforeach()
endforeach()

if(findings)
  message(FATAL_ERROR "Paths converted outside the platform layer:\n${findings}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources: every path goes through platform::FsPath and platform::Utf8")
