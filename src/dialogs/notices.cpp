// The open-source notices shown from the settings panel: the libraries and fonts that this
// build contains, with their licences. The full licence texts ship with each library's
// Debian package under /usr/share/doc/<package>/copyright.
#include "dialogs.hpp"

namespace dialogs {

namespace {

// A raw string literal: line breaks, indents and the quotes around words such as "Software" reach
// the reader exactly as typed, with no escapes. A closing parenthesis directly followed by a
// double quote would end the literal, so the text must not hold that pair. The braces in {fmt} are
// plain characters, because show_notices writes the text without passing it through a formatter.
// The nlohmann-json entry refers to the MIT text "as above", so it must stay below the {fmt} entry
// that spells it out.
constexpr std::string_view NOTICES = R"(Quorva Amp Pro 2 - third-party licences
=======================================

Quorva Amp Pro 2 is free software, licensed under the GNU General Public License,
version 3 or (at your option) any later version. It contains or links the following
works of others, each under its own licence.

VST3 interface headers (pluginterfaces)
  Copyright (c) Steinberg Media Technologies GmbH. Used under the GNU General Public
  License, version 3.

{fmt}
  Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors.
  MIT licence: Permission is hereby granted, free of charge, to any person obtaining a
  copy of this software and associated documentation files (the "Software"), to deal in
  the Software without restriction, including without limitation the rights to use,
  copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the
  Software, and to permit persons to whom the Software is furnished to do so, subject to
  the following conditions: The above copyright notice and this permission notice shall
  be included in all copies or substantial portions of the Software. THE SOFTWARE IS
  PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED.

JSON for Modern C++ (nlohmann-json)
  Copyright (c) 2013-2022 Niels Lohmann. MIT licence (text as above).

zlib
  Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. zlib licence: This software
  is provided 'as-is', without any express or implied warranty. Permission is granted to
  anyone to use this software for any purpose, including commercial applications, and to
  alter it and redistribute it freely, subject to the restrictions of the zlib licence.

libpng
  Copyright (c) 1995-2022 The PNG Reference Library Authors. PNG Reference Library
  License version 2.

OpenSSL (libcrypto)
  Copyright (c) 1998-2023 The OpenSSL Project Authors. Apache License 2.0.

libcurl
  Copyright (c) 1996 - 2023, Daniel Stenberg and many contributors. curl licence (MIT
  style).

ICU - International Components for Unicode
  Copyright (c) 2016 and later Unicode, Inc. and others. Unicode licence (ICU licence).

HarfBuzz
  Copyright (c) the HarfBuzz authors. Old MIT licence.

FreeType
  Portions of this software are copyright (c) The FreeType Project
  (www.freetype.org). All rights reserved. FreeType licence.

cairo
  Copyright (c) the cairo authors. GNU Lesser General Public License 2.1 or Mozilla
  Public License 1.1.

Mesa (EGL, OpenGL)
  Copyright (c) the Mesa authors. MIT licence.

RtAudio and RtMidi
  Copyright (c) 2001-2023 Gary P. Scavone. RtAudio/RtMidi licence (MIT style).

PT Sans (fonts-paratype)
  Copyright (c) 2010 ParaType Inc. SIL Open Font License, version 1.1.

JetBrains Mono (fonts-jetbrains-mono)
  Copyright (c) 2020 The JetBrains Mono Project Authors. SIL Open Font License,
  version 1.1.
)";

}  // namespace

// The view points into a string literal with static storage, so the caller owns and frees nothing,
// and no copy is made here. show_notices hands it to write_all, which shortens only its own
// by-value view while it writes, so the next call gets the full text again. The file is written
// anew each time the notices are shown, so an edit to the text replaces a copy left by an earlier
// build.
std::string_view notices_text() { return NOTICES; }

}  // namespace dialogs
