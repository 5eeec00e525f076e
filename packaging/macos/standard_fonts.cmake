# The URW base 35 fonts that stand in for the 14 standard PDF fonts: the layer
# code reads their widths (src/core/pdf/standard_font_metrics.cpp, whose list
# of names this follows) and macOS has none of them, so the bundle carries them.
#
# tavrel_standard_font_files(<out-var> <folder>)
#   Sets <out-var> to the 14 font files found in <folder> (NAME.t1, NAME as
#   Ghostscript's Resource/Font has them, or NAME.otf) and the fonts' licence
#   when the folder has it. An empty <folder> means Homebrew's Ghostscript copy.
#   Stops the configuration naming the first font that is missing.
function(tavrel_standard_font_files out folder)
  set(names
    NimbusSans-Regular NimbusSans-Bold NimbusSans-Italic NimbusSans-BoldItalic
    NimbusRoman-Regular NimbusRoman-Bold NimbusRoman-Italic NimbusRoman-BoldItalic
    NimbusMonoPS-Regular NimbusMonoPS-Bold NimbusMonoPS-Italic NimbusMonoPS-BoldItalic
    StandardSymbolsPS D050000L)
  if(NOT folder)
    foreach(candidate /opt/homebrew/share/ghostscript/Resource/Font /usr/local/share/ghostscript/Resource/Font)
      if(EXISTS ${candidate}/NimbusSans-Regular OR EXISTS ${candidate}/NimbusSans-Regular.t1)
        set(folder ${candidate})
        break()
      endif()
    endforeach()
  endif()
  set(files)
  foreach(name IN LISTS names)
    set(found "")
    foreach(file ${name}.t1 ${name} ${name}.otf)
      if(folder AND EXISTS "${folder}/${file}" AND NOT IS_DIRECTORY "${folder}/${file}")
        set(found "${folder}/${file}")
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "The application bundle needs ${name} from the URW base 35 fonts (.t1, .otf, or "
                          "Ghostscript's file without extension), not found in \"${folder}\": set "
                          "TAVREL_STANDARD_FONTS_DIR to their folder (e.g. Homebrew ghostscript's "
                          "share/ghostscript/Resource/Font)")
    endif()
    list(APPEND files "${found}")
  endforeach()
  foreach(licence COPYING LICENSE)
    if(EXISTS "${folder}/${licence}")
      list(APPEND files "${folder}/${licence}")
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
