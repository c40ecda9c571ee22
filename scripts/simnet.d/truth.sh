# What the scenario's impairments imply, written at `up` as text lines
# (truth.txt, appended to `status`) and JSON (truth.json, `status --json`).
# Sourced by scripts/simnet after scenario.sh and chain.sh.
#
# Round trip to hop k: twice the delays of links 1..k. Loss to hop k: a
# router loses a share of what it forwards each way, and only routers below
# k forward the probe and its answer. Jitter: wirefilter spreads each delay
# evenly over ± jitter, so each link adds a variance of 2·jitter²/3 to a
# round trip. Rate: tbf counts Ethernet frames, so TCP's payload (1448 of
# every 1514 bytes with timestamps) gets rate × 1448/1514; a full queue holds
# its latency plus the bucket.

num() { [[ $1 == - ]] && echo 0 || echo "$1"; }

json_list() {
  local first=1 item
  printf '['
  for item in "$@"; do
    ((first)) || printf ', '
    first=0
    printf '"%s"' "$item"
  done
  printf ']'
}

write_truth() {
  local routers=${#r_name[@]} k rtt=0 var=0 keep=1 jit=0 hops=() texts=() impairments=()
  local delays=() jitters=()
  for ((k = 1; k <= routers; k++)); do delays+=("$(num "${r_delay[k - 1]}")") jitters+=("$(num "${r_jitter[k - 1]}")"); done
  delays+=("$(num "$world_delay")") jitters+=("$(num "$world_jitter")")

  for ((k = 1; k <= routers + 1; k++)); do
    local d=${delays[k - 1]} j=${jitters[k - 1]} name address icmp
    read -r rtt var jit <<<"$(awk -v r="$rtt" -v v="$var" -v t="$jit" -v d="$d" -v j="$j" \
      'BEGIN { printf "%g %g %g", r + 2 * d, v + 2 * j * j / 3, t + j }')"
    local loss stddev
    read -r loss stddev <<<"$(awk -v k="$keep" -v v="$var" 'BEGIN { printf "%.4g %.3g", 100 * (1 - k), sqrt(v) }')"
    if ((k <= routers)); then
      name=${r_name[k - 1]} address=$(down_address "$k") icmp=${r_icmp[k - 1]}
      hops+=("$(printf '{"ttl": %d, "name": "%s", "address": "%s", "round_trip_ms": %s, "jitter_each_way_ms": %s, "round_trip_stddev_ms": %s, "loss_percent": %s, "icmp": "%s"}' \
        "$k" "$name" "$address" "$rtt" "$jit" "$stddev" "$loss" "$icmp")")
      texts+=("hop$k=$name $address: round trip $rtt ms (± $jit ms each way), loss $loss %, time-exceeded: $icmp")
      local l=${r_loss[k - 1]}
      [[ $l != - && $l != 0 ]] && keep=$(awk -v k="$keep" -v p="$l" 'BEGIN { printf "%.10g", k * (1 - p / 100) * (1 - p / 100) }')
    else
      target_json=$(printf '{"ttl": %d, "round_trip_ms": %s, "jitter_each_way_ms": %s, "round_trip_stddev_ms": %s, "loss_percent": %s}' \
        "$k" "$rtt" "$jit" "$stddev" "$loss")
      texts+=("target=every target at hop $k: round trip $rtt ms (± $jit ms each way), loss $loss %")
    fi
    if [[ $j != 0 ]]; then
      impairments+=("link $k: delay $d ms ± $j ms each way")
    elif [[ $d != 0 ]]; then
      impairments+=("link $k: delay $d ms each way")
    fi
  done

  local bottleneck=null best=
  for ((k = 1; k <= routers; k++)); do
    local rate=${r_rate[k - 1]}
    [[ $rate == - ]] && continue
    impairments+=("${r_name[k - 1]}: rate $rate Mbit/s each way, queue ${r_queue[k - 1]} ms")
    if [[ -z $best ]] || awk -v a="$rate" -v b="${r_rate[best - 1]}" 'BEGIN { exit !(a < b) }'; then best=$k; fi
  done
  if [[ -n $best ]]; then
    local rate=${r_rate[best - 1]} queue=${r_queue[best - 1]} burst payload delay
    burst=$(tbf_burst_bytes "$rate")
    read -r payload delay <<<"$(awk -v r="$rate" -v q="$queue" -v b="$burst" \
      'BEGIN { printf "%.4g %.4g", r * 1448 / 1514, q + b * 8 / (r * 1000) }')"
    bottleneck=$(printf '{"router": "%s", "rate_mbit": %s, "tcp_payload_mbit": %s, "queue_ms": %s, "queue_delay_ms": %s}' \
      "${r_name[best - 1]}" "$rate" "$payload" "$queue" "$delay")
    texts+=("bottleneck=${r_name[best - 1]}: $rate Mbit/s each way (TCP payload $payload Mbit/s), a full queue adds $delay ms")
  fi

  local mtu=1500 dropped=false
  for ((k = 1; k <= routers; k++)); do
    [[ ${r_loss[k - 1]} != - && ${r_loss[k - 1]} != 0 ]] &&
      impairments+=("${r_name[k - 1]}: drops ${r_loss[k - 1]} % of what it forwards, each way")
    [[ ${r_icmp[k - 1]} == silent ]] && impairments+=("${r_name[k - 1]}: sends no time-exceeded")
    [[ ${r_icmp[k - 1]} == limited ]] && impairments+=("${r_name[k - 1]}: sends one time-exceeded in 200 ms")
    if [[ ${r_mtu[k - 1]} != - ]]; then
      impairments+=("link $k: MTU ${r_mtu[k - 1]}, fragmentation-needed dropped")
      ((${r_mtu[k - 1]} < mtu)) && mtu=${r_mtu[k - 1]} && dropped=true
    fi
  done
  if [[ $dropped == true ]]; then
    texts+=("path_mtu=$mtu (fragmentation-needed dropped: larger packets vanish)")
  else
    texts+=("path_mtu=$mtu")
  fi

  local resolvers=() address
  for address in $(printf '%s\n' "${!resolver_fault[@]}" | sort); do
    resolvers+=("$(printf '"%s": "%s"' "$address" "${resolver_fault[$address]}")")
    impairments+=("resolver $address: ${resolver_fault[$address]}")
  done
  local portal_json=null proxy_json=null
  if [[ $portal == yes ]]; then
    portal_json=$(printf '{"gateway": "%s", "location": "http://%s/portal", "other_tcp": "refused"}' "${link[1]}" "${link[1]}")
    impairments+=("gateway: every plain-HTTP request answered 302 to http://${link[1]}/portal, other TCP refused")
  fi
  if [[ -n $proxy_port ]]; then
    proxy_json=$(printf '{"url": "http://%s:%s", "direct_tcp": "refused"}' "${link[1]}" "$proxy_port")
    impairments+=("gateway: direct TCP refused, HTTP proxy at http://${link[1]}:$proxy_port")
  fi
  local m
  for m in "${misbehave[@]}"; do impairments+=("devserver: $m"); done

  local i=0 item
  : >"$state/truth.txt"
  for item in "${impairments[@]}"; do echo "impairment$((++i))=$item" >>"$state/truth.txt"; done
  printf '%s\n' "${texts[@]}" >>"$state/truth.txt"

  local joined_hops joined_resolvers
  joined_hops=$(IFS=,; echo "${hops[*]}")
  joined_resolvers=$(IFS=,; echo "${resolvers[*]}")
  {
    printf '"site": "%s", "client_address": "%s", "gateway": "%s",\n' "$site" "${link[0]}" "${link[1]}"
    printf '"hops": [%s],\n' "$joined_hops"
    printf '"target": %s,\n' "$target_json"
    printf '"bottleneck": %s,\n' "$bottleneck"
    printf '"path_mtu": %d, "frag_needed_dropped": %s,\n' "$mtu" "$dropped"
    printf '"resolver_faults": {%s},\n' "$joined_resolvers"
    printf '"system_resolvers": %s,\n' "$(json_list $(grep '^nameserver' "/etc/netns/$client_ns/resolv.conf" | awk '{print $2}'))"
    printf '"portal": %s, "proxy": %s,\n' "$portal_json" "$proxy_json"
    printf '"misbehaviours": %s,\n' "$(json_list "${misbehave[@]}")"
    printf '"impairments": %s' "$(json_list "${impairments[@]}")"
  } >"$state/truth.json"
}
