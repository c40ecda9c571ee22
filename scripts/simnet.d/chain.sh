# The routers between the client and the world, and what each does to the
# packets it carries. Sourced by scripts/simnet after scenario.sh.
#
# Node 0 is the client, nodes 1..R the routers (1 the user's gateway), node
# R+1 the world. Link k joins node k-1 and node k; its pair is made inside
# node k-1 with the peer placed in node k at once, so no end of it ever exists
# in the machine's namespace. Link 1 is the client's own (the site's
# addresses); link k > 1 is 100.64.(k-1).0/30, .1 below and .2 above. Every
# impairment of link k lives in node k, the end nearer the world.

router_count() { echo "${#r_name[@]}"; }

node_ns() {
  local k=$1 routers=${#r_name[@]}
  if ((k == 0)); then
    echo "$client_ns"
  elif ((k > routers)); then
    echo "$world_ns"
  else
    echo "kvsim-$name-r$k"
  fi
}

# The device of node k on the link below it, before any delay moves its
# address.
down_if() { if (($1 > ${#r_name[@]})); then echo "$world_if"; else echo down0; fi; }

# The address of node k on the link below it: what a traceroute shows for it.
down_address() { if (($1 == 1)); then echo "${link[1]}"; else echo "100.64.$(($1 - 1)).2"; fi; }

client_subnet() { echo "${link[0]%.*}.0/${link[2]}"; }

in_node() {
  local ns
  ns=$(node_ns "$1")
  shift
  ip netns exec "$ns" "$@"
}

# Every process started in a namespace is written down with its id, so that
# `down` ends exactly those. None may keep descriptor 9, the lock that `down`
# takes.
record_process() { echo "$1 $2 $3" >>"$state/processes"; }

record_pidfile() {
  local pid waited=0
  until [[ -s $2 ]]; do
    ((waited++ < 50)) || die "$3 wrote no pid file ($2)"
    sleep 0.1
  done
  pid=$(cat "$2")
  record_process "$1" "$pid" "$3"
}

make_router_namespaces() {
  local k ns
  for ((k = 1; k <= ${#r_name[@]}; k++)); do
    ns=$(node_ns "$k")
    may_fail ip netns add "$ns"
    may_fail ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
      net.ipv6.conf.default.disable_ipv6=1 net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0
    may_fail ip -n "$ns" link set lo up
  done
}

make_chain_links() {
  local routers=${#r_name[@]} k below above
  may_fail ip -n "$client_ns" link add "$client_if" type veth peer name down0 netns "$(node_ns 1)"
  ip -n "$client_ns" addr add "${link[0]}/${link[2]}" dev "$client_if"
  ip -n "$client_ns" link set "$client_if" up
  ip -n "$(node_ns 1)" addr add "${link[1]}/${link[2]}" dev down0
  ip -n "$(node_ns 1)" link set down0 up
  for ((k = 2; k <= routers + 1; k++)); do
    below=$(node_ns $((k - 1)))
    above=$(node_ns "$k")
    may_fail ip -n "$below" link add up0 type veth peer name "$(down_if "$k")" netns "$above"
    ip -n "$below" addr add "100.64.$((k - 1)).1/30" dev up0
    ip -n "$below" link set up0 up
    ip -n "$above" addr add "$(down_address "$k")/30" dev "$(down_if "$k")"
    ip -n "$above" link set "$(down_if "$k")" up
  done
}

# Routes once every address sits where it stays (a delay moves one).
make_chain_routes() {
  local routers=${#r_name[@]} k
  # A loss-based sender on both ends, as most users' machines have: it fills
  # the queue in front of it, which a pacing sender would keep short.
  ip -n "$client_ns" route add default via "${link[1]}" dev "$client_if" congctl cubic
  for ((k = 1; k <= routers; k++)); do
    ip -n "$(node_ns "$k")" route add default via "100.64.$k.2"
    if ((k > 1)); then
      ip -n "$(node_ns "$k")" route add "$(client_subnet)" via "100.64.$((k - 1)).1"
      ip -n "$(node_ns "$k")" route add 100.64.0.0/16 via "100.64.$((k - 1)).1"
    fi
  done
  ip -n "$world_ns" route add "$(client_subnet)" via "100.64.$routers.1" congctl cubic
  ip -n "$world_ns" route add 100.64.0.0/16 via "100.64.$routers.1" congctl cubic
}

# Delay (± jitter) of both directions of link k: in node k the link's device
# joins a bridge with tap A, whose frames a vde hub hands to wirefilter, which
# hands them to tap B, which now holds the node's address.
delay_link() {
  local k=$1 ms=$2 jitter=$3 ns dev address dir
  ns=$(node_ns "$k")
  dev=$(down_if "$k")
  address=$(ip -n "$ns" -o -4 addr show dev "$dev" | awk '{print $4}')
  dir=$state/vde-$k
  mkdir -p "$dir"
  ip -n "$ns" link add dlybr type bridge
  # Frames crossing the bridge are not the router's to forward: without this
  # the router's own filters (its loss) would apply to them too.
  if [[ -e /proc/sys/net/bridge ]]; then
    ip netns exec "$ns" sysctl -qw net.bridge.bridge-nf-call-iptables=0 \
      net.bridge.bridge-nf-call-ip6tables=0 net.bridge.bridge-nf-call-arptables=0
  fi
  ip -n "$ns" tuntap add dev dlya mode tap
  ip -n "$ns" tuntap add dev dlyb mode tap
  ip -n "$ns" addr del "$address" dev "$dev"
  ip -n "$ns" link set "$dev" master dlybr
  ip -n "$ns" link set dlya master dlybr
  ip -n "$ns" addr add "$address" dev dlyb
  # The bridge itself must not answer ARP for tap B's address: a neighbour
  # that learned the bridge's address would send straight to the node,
  # around the delay.
  ip -n "$ns" link set dlybr arp off
  local d
  for d in dlybr dlya dlyb; do ip -n "$ns" link set "$d" up; done
  ip netns exec "$ns" vde_switch --daemon --hub --tap dlya --sock "$dir/switch" \
    --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1 9<&- ||
    die "vde_switch did not start on link $k; see $dir/switch.log"
  record_pidfile "$ns" "$dir/switch.pid" vde_switch
  local delay=$ms
  [[ $jitter != - && $jitter != 0 ]] && delay=$ms+$jitter
  ip netns exec "$ns" wirefilter --daemon --pidfile "$dir/wirefilter.pid" \
    -v "$dir/switch:tap://dlyb" -d "$delay" </dev/null >"$dir/wirefilter.log" 2>&1 9<&- ||
    die "wirefilter did not start on link $k; see $dir/wirefilter.log"
  record_pidfile "$ns" "$dir/wirefilter.pid" wirefilter
}

# The device that carries node k's address on the link below it.
address_if() {
  local ns
  ns=$(node_ns "$1")
  if ip -n "$ns" link show dlyb >/dev/null 2>&1; then echo dlyb; else down_if "$1"; fi
}

# The bucket holds 10 ms of the rate, at least a few full frames; the queue
# holds `queue` ms of it beyond the bucket.
tbf_burst_bytes() {
  local burst=$(($1 * 1000000 / 8 / 100))
  ((burst < 16384)) && burst=16384
  echo "$burst"
}

shape_router() {
  local k=$1 rate=$2 queue=$3 ns dev burst
  ns=$(node_ns "$k")
  burst=$(tbf_burst_bytes "$rate")
  for dev in "$(address_if "$k")" up0; do
    ip netns exec "$ns" tc qdisc replace dev "$dev" root tbf rate "${rate}mbit" burst "$burst" \
      latency "${queue}ms"
  done
}

# The router's own nftables table: forwarding filter, output filter, and the
# gateway's redirection to its portal.
router_nft() {
  local k=$1
  shift
  ip netns exec "$(node_ns "$k")" nft "$@"
}

ensure_router_table() {
  local k=$1
  router_nft "$k" list table inet kvsim >/dev/null 2>&1 && return 0
  router_nft "$k" add table inet kvsim
  router_nft "$k" add chain inet kvsim passing '{ type filter hook forward priority 0; }'
  router_nft "$k" add chain inet kvsim outgoing '{ type filter hook output priority 0; }'
}

lose_forwarded() {
  local k=$1 share
  share=$(awk -v p="$2" 'BEGIN { printf "%d", p * 100 + 0.5 }')
  ensure_router_table "$k"
  router_nft "$k" add rule inet kvsim passing numgen random mod 10000 \< "$share" drop
}

icmp_behaviour() {
  local k=$1 how=$2
  [[ $how == answers ]] && return 0
  ensure_router_table "$k"
  if [[ $how == silent ]]; then
    router_nft "$k" add rule inet kvsim outgoing icmp type time-exceeded drop
  else
    # A traceroute sends a hop's probes together and the next traceroute
    # no sooner than a few round trips later: one answer in 200 ms is the
    # first probe of each.
    router_nft "$k" add rule inet kvsim outgoing icmp type time-exceeded \
      limit rate over 5/second burst 1 packets drop
  fi
}

# Link k (between two routers) carries `mtu` bytes at most, and neither end
# tells a sender that its packet was too big.
mtu_step() {
  local k=$1 mtu=$2 ns dev
  ns=$(node_ns "$k")
  for dev in "$(down_if "$k")" dlya dlyb dlybr; do
    ip -n "$ns" link show "$dev" >/dev/null 2>&1 && ip -n "$ns" link set "$dev" mtu "$mtu"
  done
  ip -n "$(node_ns $((k - 1)))" link set up0 mtu "$mtu"
  local end
  for end in $((k - 1)) "$k"; do
    ensure_router_table "$end"
    router_nft "$end" add rule inet kvsim outgoing icmp type destination-unreachable \
      icmp code frag-needed drop
  done
}

# The client's own traffic (not the gateway's) may leave only as DNS and
# ICMP, or as plain HTTP that the portal answers.
gateway_holds_tcp() {
  ensure_router_table 1
  router_nft 1 add rule inet kvsim passing ip saddr "$(client_subnet)" meta l4proto tcp \
    reject with tcp reset
}

start_portal() {
  local port=8000
  router_nft 1 add table ip kvsimnat
  router_nft 1 add chain ip kvsimnat pre '{ type nat hook prerouting priority dstnat; }'
  router_nft 1 add rule ip kvsimnat pre ip saddr "$(client_subnet)" tcp dport 80 redirect to :$port
  gateway_holds_tcp
  start_peer 1 portal portal --listen 0.0.0.0 --port "$port" --portal-url "http://${link[1]}/portal"
}

start_proxy() {
  gateway_holds_tcp
  start_peer 1 proxy proxy --listen "${link[1]}" --port "$proxy_port"
}

# Starts a kavrilo-netpeers service in node k and waits for its "ready".
start_peer() {
  local k=$1 label=$2 ns
  shift 2
  ns=$(node_ns "$k")
  [[ -x $netpeers ]] || die "no kavrilo-netpeers at $netpeers (build it, or --netpeers PATH)"
  ip netns exec "$ns" setsid "$netpeers" "$@" </dev/null >"$state/$label.out" \
    2>"$state/$label.err" 9<&- &
  record_process "$ns" $! "$label"
  local waited=0
  until grep -q '^ready' "$state/$label.out" 2>/dev/null; do
    ((waited++ < 100)) || die "$label did not say ready: $(tail -n 3 "$state/$label.err")"
    sleep 0.1
  done
}

# Each router's files for `ip netns exec`: the proxy looks names up through
# the client's own resolvers.
write_router_files() {
  local k ns
  for ((k = 1; k <= ${#r_name[@]}; k++)); do
    ns=$(node_ns "$k")
    mkdir -p "/etc/netns/$ns"
    cp "/etc/netns/$client_ns/resolv.conf" "/etc/netns/$ns/resolv.conf"
    printf '127.0.0.1 localhost\n' >"/etc/netns/$ns/hosts"
  done
}

build_chain() {
  local routers=${#r_name[@]} k
  make_router_namespaces
  make_chain_links
  for ((k = 1; k <= routers + 1; k++)); do
    local ms jitter
    if ((k <= routers)); then ms=${r_delay[k - 1]} jitter=${r_jitter[k - 1]}; else ms=$world_delay jitter=$world_jitter; fi
    [[ $ms != - && $ms != 0 ]] && delay_link "$k" "$ms" "$jitter"
  done
  make_chain_routes
  for ((k = 1; k <= routers; k++)); do
    [[ ${r_rate[k - 1]} != - ]] && shape_router "$k" "${r_rate[k - 1]}" "${r_queue[k - 1]}"
    [[ ${r_loss[k - 1]} != - && ${r_loss[k - 1]} != 0 ]] && lose_forwarded "$k" "${r_loss[k - 1]}"
    icmp_behaviour "$k" "${r_icmp[k - 1]}"
    [[ ${r_mtu[k - 1]} != - ]] && mtu_step "$k" "${r_mtu[k - 1]}"
  done
  return 0
}
