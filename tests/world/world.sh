# Shell form of the test-world helper. Source it, then:
#   qls_world_up DIR [--profile small|realistic] [--seed N] ...   exports QLS_*_URL and QLS_WORLD_*
#   qls_world_down DIR                                            stops that world's server
QLS_WORLD_HELPER="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/world.py"

qls_world_up() {
  local dir=$1
  shift
  local exports
  exports=$(python3 "$QLS_WORLD_HELPER" up --dir "$dir" "$@") || return 1
  eval "$exports"
}

qls_world_down() {
  python3 "$QLS_WORLD_HELPER" down --dir "$1"
}
