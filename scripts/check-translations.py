#!/usr/bin/env python3
"""Checks that every translation file holds every English text the window can show.

The texts come from two places:
  * the sources: every literal handed to the translator, whatever the call looks like
    (translate(...), tr(...), shown(c, ...), translator()(...), texts thrown in UserError,
    SyncError and ImportError, badges, and literals marked with uiText(...) where they are written
    because they reach the translator through a variable);
  * the declaration: tallivant-texts (built from tools/) prints its labels, options, headers and
    action forms as JSON.

Fails (exit 1, one line per problem) when assets/l10n/<code>.json lacks a text, holds an empty
value, or changes a text's placeholders, and when a text reaching the translator is put together
from pieces, which no translation can follow, and when a right-to-left translation leaves an
address ("https://") or a file extension (".xlsx") without the left-to-right mark that keeps it
readable. A sentence worded whole for one table ("New employee" beside "New {what}") counts as
used. Warns about entries nothing uses any more.

  check-translations.py                 check every file
  check-translations.py --list          the texts as a JSON array
  check-translations.py --missing de    what de.json lacks, as a JSON object to fill in

Standard library only.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

CODES = ["ar", "bn", "de", "es", "fr", "hi", "id", "ja", "ko", "pt", "ru", "sw", "tr", "ur", "vi", "zh"]
SOURCE_DIRS = ["core", "staff", "screens", "exchange", "sync", "l10n"]
SOURCE_EXTENSIONS = (".cpp", ".h")

# Calls whose first argument is a shown English text.
TEXT_FIRST = {"translate", "tr", "uiText", "UserError", "SyncError", "ImportError", "Badge", "sentence"}
# shown(controller, text, values), shownSentence(controller, text, label, values)
TEXT_SECOND = {"shown", "shownSentence"}
# What the translator's {n} fallback stands for: the first number of a text.
NUMBER = re.compile(r"\d[\d,.]*")
PLACEHOLDER = re.compile(r"\{[A-Za-z_][A-Za-z0-9_]*\}")


# --- Reading C++ ---------------------------------------------------------------------------------

class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind = kind  # "str", "id", "num", "punct"
        self.text = text  # a string literal's decoded value
        self.line = line

    def __repr__(self):
        return f"{self.kind}:{self.text!r}"


SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
                  "\\": "\\", "'": "'", '"': '"', "?": "?"}


def decode_escapes(body):
    out = []
    raw = bytearray()  # \x and octal escapes are bytes of the UTF-8 text

    def flush():
        if raw:
            out.append(raw.decode("utf-8", errors="replace"))
            raw.clear()

    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            flush()
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in SIMPLE_ESCAPES:
            flush()
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        elif e == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            raw.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            raw.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        elif e in "uU":
            n = 4 if e == "u" else 8
            flush()
            out.append(chr(int(body[i + 2:i + 2 + n], 16)))
            i += 2 + n
        else:
            flush()
            out.append(e)
            i += 2
    flush()
    return "".join(out)


STRING_START = re.compile(r'(?:u8|u|U|L)?(R?)"')
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
NUMBER_TOKEN = re.compile(r"\.?\d(?:[\w.']|[eEpP][+-])*")
PUNCT = re.compile(r"::|->|\+\+|--|&&|\|\||[-+*/%<>=!&|^~?:;,.(){}\[\]#]")


def tokenize(text):
    """C++ tokens with comments dropped and string literals decoded. Preprocessor lines other than
    their strings are of no interest and are tokenized like code."""
    tokens = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            tokens.append(Token("num", text[i:j + 1], line))
            i = j + 1
        else:
            m = STRING_START.match(text, i)
            if m:
                start = m.end()
                if m.group(1):  # R"delim( ... )delim"
                    open_paren = text.index("(", start)
                    closing = ")" + text[start:open_paren] + '"'
                    end = text.index(closing, open_paren)
                    value = text[open_paren + 1:end]
                    j = end + len(closing)
                else:
                    j = start
                    while text[j] != '"':
                        j += 2 if text[j] == "\\" else 1
                    value = decode_escapes(text[start:j])
                    j += 1
                tokens.append(Token("str", value, line))
                line += text.count("\n", i, j)
                i = j
                continue
            m = IDENT.match(text, i) or None
            if m:
                tokens.append(Token("id", m.group(), line))
                i = m.end()
                continue
            m = NUMBER_TOKEN.match(text, i)
            if m:
                tokens.append(Token("num", m.group(), line))
                i = m.end()
                continue
            m = PUNCT.match(text, i)
            tokens.append(Token("punct", m.group() if m else c, line))
            i = m.end() if m else i + 1
    return tokens


OPEN = {"(": ")", "{": "}", "[": "]"}


def arguments(tokens, open_index):
    """The top-level arguments of the bracket opening at open_index, as token lists."""
    close = OPEN[tokens[open_index].text]
    depth, args, current = 0, [], []
    for t in tokens[open_index + 1:]:
        if t.kind == "punct" and t.text in OPEN:
            depth += 1
        elif t.kind == "punct" and t.text in (")", "}", "]"):
            if depth == 0:
                if current or args:
                    args.append(current)
                return args
            depth -= 1
        elif depth == 0 and t.kind == "punct" and t.text == ",":
            args.append(current)
            current = []
            continue
        current.append(t)
    return args


def split_top(tokens, separator):
    parts, current, depth = [], [], 0
    for t in tokens:
        if t.kind == "punct" and t.text in OPEN:
            depth += 1
        elif t.kind == "punct" and t.text in (")", "}", "]"):
            depth -= 1
        elif depth == 0 and t.kind == "punct" and t.text == separator:
            parts.append(current)
            current = []
            continue
        current.append(t)
    parts.append(current)
    return parts


def split_ternary(tokens):
    """cond ? a : b at the top level, or None."""
    depth, question = 0, None
    nested = 0
    for k, t in enumerate(tokens):
        if t.kind == "punct" and t.text in OPEN:
            depth += 1
        elif t.kind == "punct" and t.text in (")", "}", "]"):
            depth -= 1
        elif depth == 0 and t.kind == "punct" and t.text == "?":
            if question is None:
                question = k
            else:
                nested += 1
        elif depth == 0 and t.kind == "punct" and t.text == ":" and question is not None:
            if nested:
                nested -= 1
            else:
                return tokens[:question], tokens[question + 1:k], tokens[k + 1:]
    return None


WRAPPERS = [["std", "::", "string"], ["std", "::", "string_view"], ["uiText"], ["std", "::", "to_string"]]


def unwrap(tokens):
    """The inside of (x), std::string(x), std::string_view(x) and uiText(x)."""
    while tokens:
        if tokens[0].text == "(" and closes_at_end(tokens, 0):
            tokens = tokens[1:-1]
            continue
        for w in WRAPPERS[:3]:
            if [t.text for t in tokens[:len(w)]] == w and len(tokens) > len(w) and tokens[len(w)].text in "({" \
                    and closes_at_end(tokens, len(w)):
                tokens = tokens[len(w) + 1:-1]
                break
        else:
            return tokens
    return tokens


def closes_at_end(tokens, open_index):
    depth = 0
    for k in range(open_index, len(tokens)):
        t = tokens[k]
        if t.kind == "punct" and t.text in OPEN:
            depth += 1
        elif t.kind == "punct" and t.text in (")", "}", "]"):
            depth -= 1
            if depth == 0:
                return k == len(tokens) - 1
    return False


def is_number_piece(tokens):
    """std::to_string(...) or formatNumber(...): a number the translator's {n} form stands for."""
    names = [t.text for t in tokens[:4]]
    return (names[:3] == ["std", "::", "to_string"] or names[:1] == ["formatNumber"]) and \
        closes_at_end(tokens, 3 if names[0] == "std" else 1)


def texts_of(tokens):
    """(texts, pieces): the English texts an argument can be, and, when it is put together with +,
    its literal parts for the problem report. A variable gives nothing: it is marked where written."""
    tokens = unwrap(tokens)
    if not tokens:
        return [], None
    ternary = split_ternary(tokens)
    if ternary:
        texts, pieces = [], None
        for branch in ternary[1:]:
            t, p = texts_of(branch)
            texts += t
            pieces = pieces or p
        return texts, pieces
    if all(t.kind == "str" for t in tokens):
        return ["".join(t.text for t in tokens)], None
    operands = split_top(tokens, "+")
    if len(operands) > 1:
        literal = [all(t.kind == "str" for t in unwrap(o)) and unwrap(o) for o in operands]
        if any(literal):
            others = [o for o, lit in zip(operands, literal) if not lit]
            if len(others) == 1 and is_number_piece(unwrap(others[0])):
                return ["".join("{n}" if not lit else "".join(t.text for t in lit)
                                for lit in literal)], None
            return [], " … ".join("".join(t.text for t in lit) for lit in literal if lit)
    return [], None


def scan_tokens(tokens, where):
    """(texts, problems) of one file's tokens."""
    texts, problems = [], []
    for k, t in enumerate(tokens):
        if t.kind != "id":
            continue
        index = None
        nxt = tokens[k + 1] if k + 1 < len(tokens) else None
        if nxt is None or nxt.kind != "punct":
            continue
        if t.text in TEXT_FIRST and nxt.text in "({":
            open_index, index = k + 1, 0
        elif t.text in TEXT_SECOND and nxt.text == "(":
            open_index, index = k + 1, 1
        elif t.text == "translator" and [x.text for x in tokens[k + 1:k + 4]] == ["(", ")", "("]:
            open_index, index = k + 3, 0
        else:
            continue
        # A declaration or definition of the name itself ("class UserError", "QString shown(") is
        # not a call; its parameters hold no literal anyway.
        args = arguments(tokens, open_index)
        if len(args) <= index:
            continue
        found, pieces = texts_of(args[index])
        for text in found:
            texts.append((text, f"{where}:{t.line}"))
        if pieces:
            problems.append(f"{where}:{t.line}: a text put together from pieces reaches the translator "
                            f"({pieces}); pass one text with placeholders instead")
    return texts, problems


def scan_sources(root, dirs=SOURCE_DIRS):
    texts, problems = [], []
    for d in dirs:
        base = os.path.join(root, d)
        for folder, _, files in sorted(os.walk(base)):
            for name in sorted(files):
                if not name.endswith(SOURCE_EXTENSIONS):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    tokens = tokenize(f.read())
                t, p = scan_tokens(tokens, os.path.relpath(path, root))
                texts += t
                problems += p
    return texts, problems


# --- The declaration -----------------------------------------------------------------------------

def find_texts_tool(root):
    names = ["tallivant-texts", "tallivant-texts.exe"]
    found = [p for name in names for p in glob.glob(os.path.join(root, "build", "*", "tools", name))]
    found += [p for name in names for p in glob.glob(os.path.join(root, "build", "*", "tools", "*", name))]
    return max(found, key=os.path.getmtime) if found else None


def declaration_texts(args):
    if args.declaration_json:
        with open(args.declaration_json, encoding="utf-8") as f:
            return json.load(f)
    tool = args.texts_tool or find_texts_tool(args.root)
    if not tool:
        sys.exit("check-translations: tallivant-texts was not found under build/; build the target "
                 "tallivant-texts or pass --texts-tool")
    out = subprocess.run([tool], check=True, capture_output=True, text=True, encoding="utf-8").stdout
    return json.loads(out)


# --- Checking the files --------------------------------------------------------------------------

def has_letter(text):
    return any(c.isalpha() for c in PLACEHOLDER.sub("", text)) or bool(PLACEHOLDER.search(text))


def numbered_form(text):
    """The text with its first number replaced by {n}, as the translator's fallback looks it up."""
    m = NUMBER.search(text)
    return text[:m.start()] + "{n}" + text[m.end():] if m else None


def placeholders(text):
    return sorted(set(PLACEHOLDER.findall(text)))


# Right-to-left languages, and the left-to-right pieces whose neutral characters (the "://" of an
# address, the dot of a file extension) would take the sentence's direction and be drawn on the
# wrong side: "//:https", "xlsx.". A LEFT-TO-RIGHT MARK after the scheme and before the dot keeps
# them in order.
RTL_CODES = {"ar", "ur"}
LRM = "\u200e"
SCHEME = re.compile(r"https?://(?!\u200e)")
EXTENSION = re.compile(r"(?<![\u200e\w])\.(?:xlsx|xls|csv|json|pdf)\b")


def rtl_problems(name, key, value):
    """Where a right-to-left translation leaves an address or a file extension unmarked."""
    problems = []
    for m in SCHEME.finditer(value):
        problems.append(f"{name}: {json.dumps(key, ensure_ascii=False)}: put U+200E after "
                        f"\"{m.group()}\" so it is not drawn reversed right to left")
    for m in EXTENSION.finditer(value):
        problems.append(f"{name}: {json.dumps(key, ensure_ascii=False)}: put U+200E before "
                        f"\"{m.group()}\" so its dot stays in front right to left")
    return problems


def whole_sentences(texts):
    """Sentences a language may word whole for one table: every "{what}" text with a table's
    lower-case noun in its place ("New employee" for "New {what}"), to the text it stands for."""
    nouns = [t for t in texts if t == t.lower() and not PLACEHOLDER.search(t) and any(c.isalpha() for c in t)]
    out = {}
    for text in texts:
        if "{what}" in text:
            for noun in nouns:
                out.setdefault(text.replace("{what}", noun), text)
    return out


def check_file(path, texts, sentences=None):
    """(problems, warnings) of one translation file."""
    name = os.path.basename(path)
    try:
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
    except FileNotFoundError:
        return [f"{name}: the file is missing"], []
    except (OSError, ValueError) as e:
        return [f"{name}: cannot be read as JSON ({e})"], []
    if not isinstance(table, dict):
        return [f"{name}: not a JSON object"], []

    problems, used = [], set()

    def check_value(key):
        used.add(key)
        value = table[key]
        if not isinstance(value, str) or not value.strip():
            problems.append(f"{name}: empty value for {json.dumps(key, ensure_ascii=False)}")
        elif placeholders(value) != placeholders(key):
            problems.append(f"{name}: {json.dumps(key, ensure_ascii=False)} has placeholders "
                            f"{' '.join(placeholders(key)) or 'none'}, its translation "
                            f"{' '.join(placeholders(value)) or 'none'}")

    for text in texts:
        key = text if text in table else numbered_form(text)
        if key not in table:
            problems.append(f"{name}: lacks {json.dumps(text, ensure_ascii=False)}")
            continue
        check_value(key)
    # A sentence worded whole for one table keeps the placeholders its general form keeps.
    for key in sentences or {}:
        if key in table and key not in used:
            check_value(key)
    if name.split(".")[0] in RTL_CODES:
        for key in sorted(used):
            if isinstance(table.get(key), str):
                problems += rtl_problems(name, key, table[key])
    warnings = [f"{name}: {json.dumps(key, ensure_ascii=False)} is no longer used"
                for key in table if key not in used]
    return problems, warnings


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the source tree (default: this script's repository)")
    parser.add_argument("--texts-tool", help="path of the built tallivant-texts (default: found under build/)")
    parser.add_argument("--declaration-json", help="read the declaration's texts from this JSON array instead")
    parser.add_argument("--codes", help="comma-separated language codes to check (default: all 16)")
    parser.add_argument("--list", action="store_true", help="print the texts as a JSON array")
    parser.add_argument("--missing", metavar="CODE", help="print what CODE's file lacks")
    parser.add_argument("--where", action="store_true", help="with --list: a JSON object of text to source")
    args = parser.parse_args(argv)

    found, problems = scan_sources(args.root)
    where = {}
    for text, place in found:
        where.setdefault(text, place)
    for text in declaration_texts(args):
        where.setdefault(text, "declaration")
    texts = sorted(t for t in where if has_letter(t))

    if args.list:
        out = {t: where[t] for t in texts} if args.where else texts
        json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write("\n")
        return 0
    l10n = os.path.join(args.root, "assets", "l10n")
    if args.missing:
        lacking = {}
        try:
            with open(os.path.join(l10n, args.missing + ".json"), encoding="utf-8") as f:
                table = json.load(f)
        except FileNotFoundError:
            table = {}
        for text in texts:
            key = text if text in table else numbered_form(text)
            if key not in table or not isinstance(table[key], str) or not table[key].strip():
                lacking[text] = ""
        json.dump(lacking, sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write("\n")
        return 0

    warnings = []
    codes = args.codes.split(",") if args.codes else CODES
    sentences = whole_sentences(texts)
    for code in codes:
        p, w = check_file(os.path.join(l10n, code + ".json"), texts, sentences)
        problems += p
        warnings += w
    for w in warnings:
        print("warning: " + w, file=sys.stderr)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check-translations: {len(problems)} problems over {len(texts)} texts", file=sys.stderr)
        return 1
    print(f"check-translations: {len(codes)} files hold all {len(texts)} texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
