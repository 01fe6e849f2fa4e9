# Framework pictures: frames, arrows and pictures the framework's own tests load.
dorvane_art(framework frame_select SVG frame_select.svg SIZES 20x20 40x40 SCHEMES)
dorvane_art(framework frame_panel SVG frame_panel.svg SIZES 21x21 41x41)
dorvane_art(framework frame_menu SVG frame_menu.svg SIZES 21x21 41x41)
dorvane_art(framework picture_default SVG picture_default.svg SIZES 48x48 96x96)
dorvane_art(framework row_arrow SVG row_arrow.svg SIZES 11x19 23x36 SCHEMES)
dorvane_art(framework alpha_steps SVG alpha_steps.svg SIZES 6x2)
dorvane_art(framework glyph_strip SVG glyph_strip.svg SIZES 10x5)
