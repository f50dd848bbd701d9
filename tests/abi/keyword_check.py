#!/usr/bin/env python3
"""Every name the C interface's header gives a binding to use (calls, records, their fields,
the calls' parameters, macros) must be usable as it stands in the languages that most often
bind C: none may be a reserved word of C++, Python, Rust, Go, C# or Java.
    python3 keyword_check.py HEADER"""
import re
import sys

# Reserved words (and, for Python, the soft keywords a generated binding may trip on).
KEYWORDS = {
    "C++": """alignas alignof and and_eq asm auto bitand bitor bool break case catch char
        char8_t char16_t char32_t class compl concept const consteval constexpr constinit
        const_cast continue co_await co_return co_yield decltype default delete do double
        dynamic_cast else enum explicit export extern false float for friend goto if inline int
        long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
        protected public register reinterpret_cast requires return short signed sizeof static
        static_assert static_cast struct switch template this thread_local throw true try
        typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
        xor_eq final override import module""",
    "Python": """False None True and as assert async await break class continue def del elif
        else except finally for from global if import in is lambda nonlocal not or pass raise
        return try while with yield match case type""",
    "Rust": """as async await break const continue crate dyn else enum extern false fn for if
        impl in let loop match mod move mut pub ref return self Self static struct super trait
        true type union unsafe use where while abstract become box do final gen macro override
        priv try typeof unsized virtual yield""",
    "Go": """break case chan const continue default defer else fallthrough for func go goto if
        import interface map package range return select struct switch type var""",
    "C#": """abstract as base bool break byte case catch char checked class const continue
        decimal default delegate do double else enum event explicit extern false finally fixed
        float for foreach goto if implicit in int interface internal is lock long namespace new
        null object operator out override params private protected public readonly ref return
        sbyte sealed short sizeof stackalloc static string struct switch this throw true try
        typeof uint ulong unchecked unsafe ushort using virtual void volatile while""",
    "Java": """abstract assert boolean break byte case catch char class const continue default
        do double else enum extends final finally float for goto if implements import
        instanceof int interface long native new package private protected public return short
        static strictfp super switch synchronized this throw throws transient try void volatile
        while true false null var yield record sealed permits""",
}


def public_names(text):
    """The names the header declares: calls and their parameters, records and their fields,
    macros."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    # A macro's parameters are no binding's names; the macro's own name is.
    names = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, flags=re.M))
    code = re.sub(r"^\s*#[^\n]*(?:\\\n[^\n]*)*", " ", text, flags=re.M)
    for name, params in re.findall(r"\b(tolv_\w+)\s*\(([^)]*)\)\s*;", code):
        names.add(name)
        for param in params.split(","):
            words = re.findall(r"\w+", param)
            if words and words != ["void"]:
                names.add(words[-1])
    for record, body in re.findall(r"struct\s+(\w+)\s*\{([^}]*)\}", code):
        names.add(record)
        for field in body.split(";"):
            words = re.findall(r"\w+", re.sub(r"\[[^]]*\]", "", field))
            if words:
                names.add(words[-1])
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as file:
        names = public_names(file.read())
    clashes = [f"{name} ({language})" for name in sorted(names)
               for language, words in KEYWORDS.items() if name in words.split()]
    if len(names) < 40:
        sys.exit(f"only {len(names)} names found in {sys.argv[1]}: the reading is broken")
    if clashes:
        sys.exit("names that are keywords: " + ", ".join(clashes))
    print(f"{len(names)} public names, none a keyword of {', '.join(KEYWORDS)}")


main()
