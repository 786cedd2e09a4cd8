# Turns one of keldrix's Markdown documents into the plain text of the Windows zip, for Notepad
# and `type`: ASCII only, lines of at most 76 columns (commands and examples aside), no Markdown
# marks, table rows as indented paragraphs, fenced blocks indented as examples are, and links only
# to the texts the zip holds: a link to any other document fails, for the zip holds no source
# tree to read it in (put it between the marks of Linux).
#
# Two marks, which a Markdown reader does not show, let one source serve Linux and Windows, as
# whole lines or within a line (a table row):
#   <!-- linux --> ... <!-- /linux -->    left out of the Windows text
#   <!-- windows: TEXT -->                TEXT (also over several lines) only in the Windows text
# A table row whose first cell is Linux's alone is left out.
#
#   awk -f plain_text.awk DOCUMENT.md > TEXT.txt   (fails on a character it cannot spell in ASCII,
#                                                   or on a link to a document the zip lacks)
BEGIN {
  width = 76
  # The characters of the documents beyond ASCII, as ASCII spells them.
  n = split("\302\267|-|\342\210\222|-|\303\227|x|\342\200\246|...|\302\275|1/2|" \
            "\303\251|e-acute|\304\200|A-macron|\342\230\272|smiley|\342\231\245|heart|" \
            "\342\214\202|house|\342\200\224|--|\342\200\223|-|\342\206\222|->", map, "|")
  for (i = 1; i < n; i += 2) spelled[map[i]] = map[i + 1]
  texts["formats.md"] = "FORMATS.txt"
  texts["logon.md"] = "KELDRIX-LOGON.txt"
  texts["windows.md"] = "README-WINDOWS.txt"
}

# Inline marks: the platforms' words, links, code quotes, bold, escaped bars, and characters
# beyond ASCII.
function inline(s,   out, text, target, file, at, end) {
  while ((at = index(s, "<!-- linux -->")) > 0) {
    end = index(s, "<!-- /linux -->")
    if (end < at) break
    s = substr(s, 1, at - 1) substr(s, end + 15)
  }
  while ((at = index(s, "<!-- windows: ")) > 0) {
    end = index(substr(s, at), " -->")
    if (end == 0) break
    s = substr(s, 1, at - 1) substr(s, at + 14, end - 15) substr(s, at + end + 3)
  }
  out = ""
  while (match(s, /\[[^\]]*\]\([^)]*\)/)) {
    text = substr(s, RSTART + 1, RLENGTH)
    sub(/\]\(.*/, "", text)
    target = substr(s, RSTART, RLENGTH)
    sub(/^[^(]*\(/, "", target)
    sub(/\)$/, "", target)
    file = target
    sub(/#.*/, "", file)
    sub(/^.*\//, "", file)
    if (file in texts) {
      text = (text == file || text == texts[file]) ? texts[file] : text " (" texts[file] ")"
    } else if (file != "") {
      print FILENAME ":" FNR ": a link to " target ", which the zip does not hold" > "/dev/stderr"
      failed = 1
    }
    out = out substr(s, 1, RSTART - 1) text
    s = substr(s, RSTART + RLENGTH)
  }
  s = out s
  # Emphasis (*reason*), not a quoted *Break*: lower-case words alone.
  while (match(s, /(^|[ (])\*[a-z][a-z ]*\*/)) {
    text = substr(s, RSTART, RLENGTH)
    gsub(/\*/, "", text)
    s = substr(s, 1, RSTART - 1) text substr(s, RSTART + RLENGTH)
  }
  gsub(/`/, "", s)
  gsub(/\*\*/, "", s)
  gsub(/\\\|/, "|", s)
  return ascii(s)
}

# `s` with the characters beyond ASCII spelled as the table says.
function ascii(s,   c) {
  for (c in spelled) gsub(c, spelled[c], s)
  if (s ~ /[\200-\377]/) {
    print FILENAME ":" FNR ": a character that has no ASCII spelling here: " s > "/dev/stderr"
    failed = 1
  }
  return s
}

# Prints `text` wrapped at `width`: the first line after `lead`, the others after `hang`.
function wrap(text, lead, hang,   count, words, i, line) {
  count = split(text, words, / +/)
  line = lead
  for (i = 1; i <= count; i++) {
    if (words[i] == "") continue
    if (line != lead && line != hang && length(line) + 1 + length(words[i]) > width) {
      print line
      line = hang
    }
    line = (line == lead || line == hang) ? line words[i] : line " " words[i]
  }
  if (line != lead && line != hang) print line
}

function flush() {
  if (para != "") wrap(para, para_lead, para_hang)
  para = ""
}

function blank() {
  flush()
  if (!blank_printed) print ""
  blank_printed = 1
}

function table_row(line,   count, cells, i, text) {
  gsub(/\\\|/, "\001", line)
  sub(/^\| */, "", line)
  sub(/ *\|$/, "", line)
  count = split(line, cells, / *\| */)
  for (i = 1; i <= count; i++) {
    gsub("\001", "|", cells[i])
    cells[i] = inline(cells[i])
  }
  if (line ~ /^[-: |]+$/) return
  if (in_table && cells[1] == "") return  # a row of Linux alone
  if (!in_table) {
    in_table = 1
    columns = count
    for (i = 1; i <= count; i++) header[i] = cells[i]
    return
  }
  blank()
  wrap(columns == 2 ? cells[1] : header[1] ": " cells[1], "* ", "  ")
  for (i = 2; i <= count; i++) {
    if (cells[i] == "") continue
    text = columns == 2 ? cells[i] : header[i] ": " cells[i]
    wrap(text, "    ", "      ")
  }
  blank_printed = 0
}

function body(line,   level, title, rule, lead) {
  # A fenced block is shown as it stands, indented as an example.
  if (line ~ /^```/) {
    flush()
    in_fence = !in_fence
    return
  }
  if (in_fence) {
    print "    " ascii(line)
    blank_printed = 0
    return
  }
  if (line ~ /^\|/) {
    flush()
    table_row(line)
    return
  }
  if (in_table) {
    in_table = 0
    blank()
  }
  if (line ~ /^ *$/) {
    in_code = 0
    blank()
    return
  }
  if (in_code || (line ~ /^    / && para == "")) {
    flush()
    in_code = 1
    gsub(/`/, "", line)
    print line
    blank_printed = 0
    return
  }
  if (line ~ /^#+ /) {
    flush()
    level = line
    sub(/ .*/, "", level)
    title = inline(substr(line, length(level) + 2))
    print title
    if (length(level) <= 2) {
      rule = title
      gsub(/./, length(level) == 1 ? "=" : "-", rule)
      print rule
    }
    blank_printed = 0
    return
  }
  blank_printed = 0
  if (match(line, /^ *([-*]|[0-9]+\.) /)) {
    flush()
    para_lead = substr(line, 1, RLENGTH)
    para_hang = para_lead
    gsub(/./, " ", para_hang)
    para = inline(substr(line, RLENGTH + 1))
    return
  }
  # A paragraph keeps its indentation: one that goes on an item of a list after a blank line.
  lead = ""
  if (match(line, /^ +/)) lead = substr(line, 1, RLENGTH)
  line = inline(line)
  sub(/^ +/, "", line)
  if (para == "") {
    para_lead = lead
    para_hang = lead
    para = line
  } else {
    para = para " " line
  }
}

/^<!-- linux -->$/ { flush(); linux_only = 1; next }
/^<!-- \/linux -->$/ { linux_only = 0; next }
linux_only { next }
/^<!-- windows:/ {
  line = $0
  sub(/^<!-- windows: ?/, "", line)
  if (line ~ /-->$/) sub(/ ?-->$/, "", line)
  else windows_only = 1
  if (line != "") body(line)
  next
}
windows_only && /-->$/ {
  line = $0
  sub(/ ?-->$/, "", line)
  windows_only = 0
  if (line != "") body(line)
  next
}
{ body($0) }
END {
  flush()
  exit failed
}
