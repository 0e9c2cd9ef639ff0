#!/usr/bin/env python3
"""Runs clang-tidy-14 over sources in parallel, one log per source, and skips a source whose
exact input was found clean before.

  tidy.py ROOT JOBS LOG-DIR CACHE-DIR < lines of "DATABASE-DIR<TAB>SOURCE"

A source's key hashes clang-tidy itself (its version and the binaries it runs), every
.clang-tidy of the tree, the source's compile command and its text as the preprocessor gives it
(the source and every header it reads, with their names and lines). ROOT stands for the tree's
own path in all of these, so a clean result holds for a clone elsewhere too. Only clean results
are kept: a finding is checked again on every run. Exits 1 on any finding.
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

TIDY = "clang-tidy-14"
CLANG = "clang++-14"
# Flags of the build's command that make outputs rather than read inputs.
OUTPUT_FLAGS = {"-o": 1, "-MF": 1, "-MT": 1, "-MQ": 1, "-c": 0, "-MD": 0, "-MMD": 0}


def tool_identity():
    """The version and the bytes of clang-tidy and the LLVM libraries it loads."""
    digest = hashlib.sha256()
    tidy = os.path.realpath(shutil.which(TIDY))
    digest.update(subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout)
    libraries = subprocess.run(["ldd", tidy], capture_output=True, text=True).stdout.split()
    llvm = sorted(p for p in libraries if p.startswith("/") and ("clang" in p or "LLVM" in p))
    for path in [tidy] + llvm:
        with open(os.path.realpath(path), "rb") as binary:
            digest.update(hashlib.file_digest(binary, "sha256").digest())
    return digest.hexdigest()


def configs(root):
    """Every .clang-tidy under root (outside build trees), by path and content."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in ("build", ".git"))
        if ".clang-tidy" in files:
            path = os.path.join(folder, ".clang-tidy")
            with open(path, "rb") as config:
                found.append(os.path.relpath(path, root).encode() + b"\0" + config.read())
    return b"\0".join(found)


def commands(database):
    with open(os.path.join(database, "compile_commands.json"), encoding="utf-8") as db:
        return {os.path.realpath(os.path.join(e["directory"], e["file"])): e for e in json.load(db)}


def preprocess_args(entry, depfile):
    """The build's command made into clang's preprocessing of the same input, which also
    lists every file it reads."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [CLANG], 0
    for arg in args[1:]:
        if skip:
            skip -= 1
        elif arg in OUTPUT_FLAGS:
            skip = OUTPUT_FLAGS[arg]
        else:
            kept.append(arg)
    return kept + ["-E", "-o", "-", "-MD", "-MF", depfile]


def files_read(depfile):
    """The files of a make rule from clang's -MD: the target, then its inputs."""
    with open(depfile, encoding="utf-8") as rule:
        text = rule.read().replace("\\\n", " ")
    names = shlex.split(text.split(":", 1)[1].replace("\\ ", "\0"))
    return [name.replace("\0", " ") for name in names]


def key_of(root, common, entry):
    """The source's key and the size of its preprocessed text (how long clang-tidy will take,
    roughly); no key when that text cannot be had (then the source is always checked). The
    text says which files were found and how the macros came out; the bytes of every file read
    add the comments (NOLINT) and spacing it drops."""
    with tempfile.TemporaryDirectory() as scratch:
        depfile = os.path.join(scratch, "deps")
        run = subprocess.run(preprocess_args(entry, depfile), cwd=entry["directory"],
                             capture_output=True)
        if run.returncode != 0:
            return None, 0
        names = files_read(depfile)
    digest = hashlib.sha256(common)
    command = entry.get("command") or shlex.join(entry["arguments"])
    parts = [command.encode(), entry["directory"].encode(), run.stdout]
    for name in names:
        path = os.path.join(entry["directory"], name)
        with open(path, "rb") as read:
            parts += [os.path.realpath(path).encode(), read.read()]
    for part in parts:
        digest.update(part.replace(root.encode(), b"<root>") + b"\0")
    return digest.hexdigest(), len(run.stdout)


def log_name(root, source):
    return os.path.relpath(source, root).replace("/", "_") + ".log"


def tidy(database, source, log, key, cache):
    """Checks one source; a clean result is kept under its key. True when clean."""
    with open(log, "w") as out:
        status = subprocess.run([TIDY, "-p", database, "--quiet", source], stdout=out,
                                stderr=subprocess.STDOUT).returncode
    if status == 0 and key:
        open(os.path.join(cache, key), "w").close()
    return status == 0


def main():
    root, jobs, logs, cache = sys.argv[1:5]
    root = os.path.realpath(root)
    os.makedirs(logs, exist_ok=True)
    os.makedirs(cache, exist_ok=True)
    pairs = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    if not pairs:
        print("tidy.py: no source given", file=sys.stderr)
        return 1
    common = hashlib.sha256(tool_identity().encode() + b"\0" + configs(root)).digest()
    databases = {db: commands(db) for db in {db for db, _ in pairs}}
    jobs_of = []  # (database, source, entry)
    for db, src in pairs:
        source = os.path.realpath(os.path.join(root, src))
        if source not in databases[db]:
            print(f"{src}: not in {db}/compile_commands.json", file=sys.stderr)
            return 1
        jobs_of.append((db, source, databases[db][source]))
    with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
        keys = list(pool.map(lambda job: key_of(root, common, job[2]), jobs_of))
        todo = []
        for (db, source, _), (key, size) in zip(jobs_of, keys):
            log = os.path.join(logs, log_name(root, source))
            if key and os.path.exists(os.path.join(cache, key)):
                open(log, "w").close()
            else:
                todo.append((size, db, source, log, key))
        # The largest first, so that no long one is left running alone at the end.
        todo.sort(key=lambda job: -job[0])
        results = list(pool.map(lambda job: tidy(*job[1:], cache), todo))
    print(f"clang-tidy: {len(pairs)} files, {len(pairs) - len(todo)} of them clean before with"
          " the same input")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
