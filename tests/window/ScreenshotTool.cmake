# Runs the README's screenshot tool on a sample log and checks that it
# writes a PNG picture of the same size as the committed docs/screenshot.png,
# so that the README's picture shows the window as it is now.
#   cmake -DTOOL=... -DLOG=... -DOUTPUT=... -DREADME_PICTURE=... [-DEMULATOR=wine] -P ScreenshotTool.cmake
execute_process(COMMAND ${EMULATOR} ${TOOL} ${LOG} ${OUTPUT} 0 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "battlelog-screenshot failed: ${result}")
endif()

# A PNG file starts with its 8-byte signature and the IHDR chunk, whose
# first 8 bytes of data are the width and the height.
function(png_size file out)
  file(READ ${file} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is not a PNG picture")
  endif()
  string(SUBSTRING "${header}" 32 16 size)
  set(${out} ${size} PARENT_SCOPE)
endfunction()

png_size(${OUTPUT} made)
png_size(${README_PICTURE} committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "The window's picture has changed size: run 'bash scripts/screenshot.sh' "
                      "and commit docs/screenshot.png")
endif()
