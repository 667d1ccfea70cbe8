#!/usr/bin/env python3
"""scripts/check-translations.py over a small source tree holding every call form, and a German file
with one missing text, one empty value and one changed placeholder."""

import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-translations.py")
FIXTURE = os.path.join(HERE, "fixtures", "translations")


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, "--root", FIXTURE, "--declaration-json",
                           os.path.join(FIXTURE, "declaration.json"), *args],
                          capture_output=True, text=True, encoding="utf-8")


class CheckTranslations(unittest.TestCase):
    def test_list_holds_every_call_form_and_the_declaration(self):
        result = run("--list")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), sorted([
            "A marked constant",            # uiText where written, thrown later through a constant
            "Badge text",                   # Badge{...}
            "Called through translator()",  # c.translator()(...)
            "Employees",                    # the declaration only
            "First branch", "Second branch", "Third branch",  # nested ternary
            "Hello {name}",                 # the declaration only
            "Imported {n} {what}.",         # tr.sentence(...)
            "Joined literal",               # adjacent literals
            "New {what}",                   # shownSentence(c, ...)
            "Plain translate",              # both in the sources and the declaration, once
            "Prefixed",                     # u8"..."
            "Quote \" tab\t café é",        # escapes decoded, \x bytes as UTF-8
            "Raw \"text\"",                 # R"(...)"
            "Saved {file}.",                # with values
            "Shown text",                   # shown(c, ...)
            "Sync failed ({n}).",           # a number put in: the form the translator falls back to
            "the options",                  # a call nested in pieces is still found
            "Through a translator",         # tr(...)
            "Thrown to the user.",          # UserError
            "Use at least 8 characters.",
            "Wrapped",                      # std::string(...)
            "employee",                     # a table's noun, from the declaration
        ]))

    def test_check_reports_each_problem_and_warns_about_unused_entries(self):
        result = run("--codes", "de")
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.splitlines()
        problems = sorted(line for line in lines if not line.startswith(("warning:", "check-translations:")))
        self.assertEqual(problems, [
            'de.json: "Hello {name}" has placeholders {name}, its translation {nam}',
            # a sentence worded whole for one table keeps the general form's placeholders
            'de.json: "Imported {n} employee." has placeholders {n}, its translation none',
            'de.json: empty value for "Prefixed"',
            'de.json: lacks "Shown text"',
            "screens/pieces.h:2: a text put together from pieces reaches the translator (: choose one of  … .); "
            "pass one text with placeholders instead",
        ])
        # "Use at least {n} characters." stands for its numbered text: used, and nothing lacks.
        self.assertEqual([line for line in lines if line.startswith("warning:")],
                         ['warning: de.json: "No longer shown" is no longer used'])

    def test_right_to_left_addresses_and_extensions_need_a_left_to_right_mark(self):
        result = run("--codes", "ar")
        marks = sorted(line for line in result.stderr.splitlines() if "U+200E" in line)
        self.assertEqual(marks, [
            'ar.json: "Plain translate": put U+200E after "https://" so it is not drawn reversed right to left',
            'ar.json: "Plain translate": put U+200E before ".xlsx" so its dot stays in front right to left',
        ])

    def test_a_missing_file_fails(self):
        result = run("--codes", "de,fr")
        self.assertEqual(result.returncode, 1)
        self.assertIn("fr.json: the file is missing", result.stderr.splitlines())

    def test_missing_prints_what_a_file_lacks_to_fill_in(self):
        result = run("--missing", "de")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), {"Prefixed": "", "Shown text": ""})


if __name__ == "__main__":
    unittest.main()
