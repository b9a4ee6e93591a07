# The trees the benchmarks' targets are measured on, each made once (about a minute for the big
# one; its files are sparse, so it takes no disk space beyond its directories) and kept in
# QUARLIX_BENCH_DIR. Sourced by the bench scripts.
#   bench_tree small|big DEST   makes the tree at DEST unless DEST exists
bench_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bench_tree() {
  local options
  case $1 in
    small) options=(--seed 1 --dirs 2000 --files 20000 --depth 8 --fanout 24) ;;                 # 22,142 entries
    big) options=(--seed 2 --dirs 100000 --files 1000000 --depth 12 --fanout 32 --bigdir 50000) ;;  # 1,107,002
    *) echo "bench_tree: no tree named $1" >&2; return 2 ;;
  esac
  [ -d "$2" ] || python3 "$bench_tools/mktree.py" "${options[@]}" "$2" >/dev/null
}

# bench_floor OUT: builds the syscall floor (floor.cpp) as OUT.
bench_floor() {
  g++ -O2 -std=c++17 -pthread -o "$1" "$bench_tools/floor.cpp"
}
