#!/usr/bin/env python3
# The benchmarks' synthetic trees: a deterministic directory tree, the same for the same seed and
# options on every machine (bench/tools/trees.sh has the two the targets use).
#
#   mktree.py [options] DEST
#
#   --seed N         random seed (default 1); same seed + options => same tree
#   --dirs N         directories to create, DEST itself included (default 2000)
#   --files N        regular files, hard links excluded (default 20000)
#   --depth N        deepest directory level below DEST (default 8); one chain
#                    always reaches it
#   --fanout N       most subdirectories one directory may hold (default 24)
#   --empty FRAC     share of leaf directories left with no entry (default 0.10)
#   --dot FRAC       share of names that start with '.' (default 0.03)
#   --symlinks N     symbolic links: to files, to dirs, dangling, loops
#                    (default files/200)
#   --hardlinks N    extra names for existing files (default files/500)
#   --fifos N        named pipes (default 2)
#   --bigdir N       one directory gets N of the files (default 0)
#   --manifest FILE  also write "kind<TAB>size<TAB>path" lines (path bytes as
#                    they are on disk, NUL-free, newline-free by construction)
#
# Files are sparse: made with open(O_CREAT|O_EXCL) + ftruncate(), so they take no data blocks
# however large. Names: lengths 1..255 bytes, some with leading/inner/trailing spaces, some UTF-8
# (accents, CJK, emoji), some with bytes that are not valid UTF-8. mtimes are set (1985..2025)
# from the seed; ctimes and inode numbers are not reproducible, everything else is. DEST must not
# exist or be empty. At the end a summary (counts, byte sums, the plan's digest) goes to stdout.
import os, sys, random, hashlib, math, argparse, stat

ap = argparse.ArgumentParser(prog="mktree.py")
ap.add_argument("--seed", type=int, default=1)
ap.add_argument("--dirs", type=int, default=2000)
ap.add_argument("--files", type=int, default=20000)
ap.add_argument("--depth", type=int, default=8)
ap.add_argument("--fanout", type=int, default=24)
ap.add_argument("--empty", type=float, default=0.10)
ap.add_argument("--dot", type=float, default=0.03)
ap.add_argument("--symlinks", type=int, default=-1)
ap.add_argument("--hardlinks", type=int, default=-1)
ap.add_argument("--fifos", type=int, default=2)
ap.add_argument("--bigdir", type=int, default=0)
ap.add_argument("--manifest")
ap.add_argument("dest")
a = ap.parse_args(sys.argv[1:])
if a.dirs < 1 or a.files < 0 or a.depth < 1 or a.fanout < 1:
    sys.exit("mktree.py: need dirs >= 1, files >= 0, depth >= 1, fanout >= 1")
if a.symlinks < 0: a.symlinks = a.files // 200
if a.hardlinks < 0: a.hardlinks = a.files // 500
if a.files == 0: a.hardlinks = 0
cap = 1 + sum(a.fanout ** d for d in range(1, a.depth + 1))
if a.dirs > cap:
    sys.exit("mktree.py: %d dirs do not fit depth %d, fanout %d" % (a.dirs, a.depth, a.fanout))

dest = os.fsencode(a.dest)
if os.path.lexists(dest):
    if not os.path.isdir(dest) or os.listdir(dest):
        sys.exit("mktree.py: %s exists and is not an empty directory" % a.dest)
else:
    os.makedirs(dest)

R = random.Random(a.seed)
BS = 4096

# ---------- names ----------
PLAIN = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
PUNCT = b"-_.+,=@~()[]{}#%!&"
UTF8 = [s.encode() for s in ["\u00e9", "\u00fc", "\u00df", "\u00f1", "\u00c5", "\u03a9",
        "\u0436", "\u65e5", "\u672c", "\u8a9e", "\u00a0", "\U0001F642", "\u20ac"]]
EXTS = [b".txt", b".c", b".h", b".so", b".png", b".json", b".gz", b".py", b".log", b".mo", b".html", b""]

def name_len():
    x = R.random()
    if x < 0.60: return R.randint(3, 15)
    if x < 0.90: return R.randint(16, 40)
    if x < 0.98: return R.randint(41, 100)
    return R.randint(101, 255)

def make_name(is_dir):
    n = name_len()
    out = bytearray()
    kind = R.random()
    while len(out) < n:
        c = R.random()
        if kind < 0.06 and c < 0.25:          # UTF-8 heavy name
            out += R.choice(UTF8)
        elif kind > 0.99 and c < 0.2:         # not valid UTF-8
            out.append(R.randint(0x80, 0xFE))
        elif c < 0.05:
            out += R.choice(PUNCT).to_bytes(1, "little")
        else:
            out.append(R.choice(PLAIN))
    if R.random() < 0.08:                     # spaces: inner, leading, trailing
        pos = R.choice([0, len(out), R.randint(0, len(out))])
        out[pos:pos] = b" " * R.randint(1, 2)
    if not is_dir and R.random() < 0.7:
        out += R.choice(EXTS)
    if R.random() < a.dot:
        out[0:0] = b"."
    out = bytes(out[:255])                    # may cut a UTF-8 sequence: still a valid name
    out = out.replace(b"/", b"_").replace(b"\0", b"_")
    if out in (b".", b"..", b""):
        out = b"x" + out
    return out

def unique(name, taken):
    if name not in taken:
        taken.add(name); return name
    k = 1
    while True:
        suf = b"~%d" % k
        cand = name[:255 - len(suf)] + suf
        if cand not in taken:
            taken.add(cand); return cand
        k += 1

# ---------- directory plan ----------
# dirs[i] = (parent, depth, name); parents always come before children.
parent = [-1]; depth = [0]; dname = [b""]; nkids = [0]
taken = [set()]
eligible = [[0]] + [[] for _ in range(a.depth)]   # per depth: dirs that can take a child
# depth weights: a hump around 40% of the maximum depth, thin tail to the bottom
mu = max(1.0, a.depth * 0.4)
wts = [math.exp(-((d - mu) ** 2) / (2 * (max(1.0, a.depth / 4.0)) ** 2)) for d in range(1, a.depth + 1)]

def add_dir(p):
    i = len(parent)
    nm = unique(make_name(True), taken[p])
    parent.append(p); depth.append(depth[p] + 1); dname.append(nm); nkids.append(0)
    taken.append(set())
    nkids[p] += 1
    if nkids[p] >= a.fanout:
        lst_remove(p)
    if depth[i] < a.depth:
        lst_add(i)
    return i

pos = {}
def lst_add(i):
    lst = eligible[depth[i]]; pos[i] = len(lst); lst.append(i)
def lst_remove(i):
    lst = eligible[depth[i]]; j = pos.pop(i); last = lst.pop()
    if last != i:
        lst[j] = last; pos[last] = j
pos[0] = 0

# one chain to the deepest level first
p = 0
for d in range(1, a.depth + 1):
    if len(parent) >= a.dirs: break
    p = add_dir(p)
while len(parent) < a.dirs:
    d = R.choices(range(1, a.depth + 1), weights=wts)[0]
    q = d - 1
    while q >= 0 and not eligible[q]: q -= 1
    if q < 0:
        q = d
        while q < a.depth and not eligible[q]: q += 1
    lst = eligible[q]
    add_dir(lst[R.randrange(len(lst))])

ND = len(parent)
leaves = [i for i in range(1, ND) if nkids[i] == 0]
empty = set(R.sample(leaves, int(len(leaves) * a.empty))) if leaves else set()

# ---------- file counts per directory ----------
full = [i for i in range(ND) if i not in empty]
nfiles = [0] * ND
rest = a.files
if a.bigdir and full:
    big = R.choice(full); nfiles[big] = min(a.bigdir, rest); rest -= nfiles[big]
w = [min(R.paretovariate(1.2), 400.0) for _ in full]
W = sum(w)
share = [rest * x / W for x in w]
for i, s in zip(full, share): nfiles[i] += int(s)
left = a.files - sum(nfiles)
order = sorted(range(len(full)), key=lambda k: -(share[k] - int(share[k])))
for k in order[:left]: nfiles[full[k]] += 1

# ---------- sizes ----------
EDGE = [0, 1, BS - 1, BS, BS + 1, 2 * BS - 1, 2 * BS, 2 * BS + 1, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1, 2**32, 2**32 + 1]
HUGE = [5 * 2**30 + 3, 17 * 2**30, 2**40 + 1]
huge_left = list(HUGE)
def file_size():
    x = R.random()
    if x < 0.04: return 0
    if x < 0.05: return R.choice(EDGE)
    if x < 0.75: return min(int(R.lognormvariate(math.log(2000), 1.5)), 2**31)
    if x < 0.96: return min(int(R.lognormvariate(math.log(65536), 1.5)), 2**32)
    if x < 0.99995 or not huge_left: return min(int(R.lognormvariate(math.log(8 << 20), 1.5)), 2**34)
    return huge_left.pop()

T0 = 473385600; T1 = 1735689600             # 1985-01-01 .. 2025-01-01
def mtime(): return R.randint(T0, T1)

# ---------- build ----------
H = hashlib.sha256()
man = open(a.manifest, "wb") if a.manifest else None
def record(kind, size, rel):
    H.update(kind + b"\t" + str(size).encode() + b"\t" + rel + b"\0")
    if man: man.write(kind + b"\t" + str(size).encode() + b"\t" + rel + b"\n")

relp = [b""] * ND
for i in range(1, ND):
    relp[i] = (relp[parent[i]] + b"/" + dname[i]) if parent[i] > 0 else dname[i]
    os.mkdir(os.path.join(dest, relp[i]), 0o755)
    record(b"d", 0, relp[i])

st = dict(files=0, fbytes=0, frounded=0, fempty=0, symlinks=0, slbytes=0, hardlinks=0, fifos=0)
allfiles = []          # (dir index, name) of some files, for links
dirmt = [mtime() for _ in range(ND)]
OFL = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
for i in range(ND):
    if not nfiles[i]: continue
    dfd = os.open(os.path.join(dest, relp[i]) if i else dest, os.O_RDONLY | os.O_DIRECTORY)
    tk = taken[i]
    for _ in range(nfiles[i]):
        nm = unique(make_name(False), tk)
        sz = file_size(); mt = mtime()
        fd = os.open(nm, OFL, 0o644, dir_fd=dfd)
        if sz: os.ftruncate(fd, sz)
        os.utime(fd, ns=(mt * 10**9, mt * 10**9))
        os.close(fd)
        st["files"] += 1; st["fbytes"] += sz; st["frounded"] += -(-sz // BS) * BS
        st["fempty"] += sz == 0
        record(b"f", sz, (relp[i] + b"/" if i else b"") + nm)
        if len(allfiles) < 200000 or R.random() < 0.1:
            allfiles.append((i, nm, sz))
    os.close(dfd)

def some_dir():
    return R.randrange(ND)
def path_of(i, nm=None):
    base = os.path.join(dest, relp[i]) if i else dest
    return os.path.join(base, nm) if nm is not None else base

for k in range(a.symlinks):
    d = some_dir()
    x = R.random()
    if x < 0.5 and allfiles:
        fi, fnm, _ = R.choice(allfiles)
        tgt = os.path.relpath(path_of(fi, fnm), path_of(d))
    elif x < 0.7:
        tgt = os.path.relpath(path_of(some_dir()), path_of(d))
    elif x < 0.85:
        tgt = b"does-not-exist/" + make_name(False)
    elif x < 0.9:
        tgt = b"."                       # loop onto its own directory
    elif x < 0.95:
        tgt = b"/"                      # out of the tree, maybe another fs
    else:
        tgt = os.fsencode("/usr/lib")
    nm = unique(make_name(False), taken[d])
    os.symlink(tgt, path_of(d, nm))
    mt = mtime(); os.utime(path_of(d, nm), ns=(mt * 10**9, mt * 10**9), follow_symlinks=False)
    st["symlinks"] += 1; st["slbytes"] += len(tgt)
    record(b"l", len(tgt), (relp[d] + b"/" if d else b"") + nm)

for k in range(a.hardlinks):
    fi, fnm, sz = R.choice(allfiles)
    d = fi if R.random() < 0.3 else some_dir()
    nm = unique(make_name(False), taken[d])
    os.link(path_of(fi, fnm), path_of(d, nm))
    st["hardlinks"] += 1; st["hlbytes"] = st.get("hlbytes", 0) + sz
    st["hlrounded"] = st.get("hlrounded", 0) + -(-sz // BS) * BS
    record(b"h", sz, (relp[d] + b"/" if d else b"") + nm)

for k in range(a.fifos):
    d = some_dir()
    nm = unique((b"fifo-" + make_name(False))[:255], taken[d])
    os.mkfifo(path_of(d, nm), 0o644)
    mt = mtime(); os.utime(path_of(d, nm), ns=(mt * 10**9, mt * 10**9))
    st["fifos"] += 1
    record(b"p", 0, (relp[d] + b"/" if d else b"") + nm)

for i in range(ND - 1, -1, -1):          # dir mtimes last: adding entries changes them
    os.utime(path_of(i), ns=(dirmt[i] * 10**9, dirmt[i] * 10**9), follow_symlinks=False)
if man: man.close()

entries = ND - 1 + st["files"] + st["symlinks"] + st["hardlinks"] + st["fifos"]
dd = [0] * (a.depth + 1)
for x in depth: dd[x] += 1
print("tree            %s" % a.dest)
print("options         seed=%d dirs=%d files=%d depth=%d fanout=%d empty=%g dot=%g symlinks=%d hardlinks=%d fifos=%d bigdir=%d"
      % (a.seed, a.dirs, a.files, a.depth, a.fanout, a.empty, a.dot, a.symlinks, a.hardlinks, a.fifos, a.bigdir))
print("dirs            %d (root included; %d empty leaves; most subdirs in one dir %d)" % (ND, len(empty), max(nkids)))
print("dirs per depth  %s" % " ".join(str(x) for x in dd))
print("files           %d (%d empty; most in one dir %d)" % (st["files"], st["fempty"], max(nfiles)))
print("symlinks        %d (%d target bytes)" % (st["symlinks"], st["slbytes"]))
print("hardlinks       %d extra names (%d bytes, %d rounded)" % (st["hardlinks"], st.get("hlbytes", 0), st.get("hlrounded", 0)))
print("fifos           %d" % st["fifos"])
print("entries         %d below the root; %d with the root" % (entries, entries + 1))
print("file bytes      %d apparent, %d rounded up to %d (regular files, each name once, hard links excluded)" % (st["fbytes"], st["frounded"], BS))
print("plan sha256     %s" % H.hexdigest())
