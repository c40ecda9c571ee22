# Reads a scenario file of scenarios/ (format in scenarios/README) into the
# shell variables below. Sourced by scripts/simnet.

scenario_dir=$(dirname "${BASH_SOURCE[0]}")/scenarios

scenario_names() {
  local f
  for f in "$scenario_dir"/*.scenario; do basename "$f" .scenario; done
}

# Per router, in order from the client: name, delay and jitter of the link
# below it, loss, rate, queue, ICMP behaviour, MTU of the link below it.
r_name=() r_delay=() r_jitter=() r_loss=() r_rate=() r_queue=() r_icmp=() r_mtu=()
world_delay=- world_jitter=-
site=
declare -A resolver_fault=()
system_resolvers=()
portal=no
proxy_port=
scenario_misbehave=()

is_number() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]]; }

# "-" or a number, for the column `what` of line `at`.
number_or_none() {
  [[ $1 == - ]] || is_number "$1" || die "$scenario_file:$2: $3 must be a number or -, not '$1'"
}

load_scenario() {
  scenario_file=$scenario_dir/$1.scenario
  [[ $1 =~ ^[a-z0-9-]+$ && -f $scenario_file ]] ||
    die "--scenario must be one of: $(scenario_names | tr '\n' ' ')"
  local line at=0 words
  while IFS= read -r line || [[ -n $line ]]; do
    ((++at))
    line=${line%%#*}
    read -ra words <<<"$line"
    ((${#words[@]})) || continue
    case ${words[0]} in
      site)
        [[ ${words[1]:-} == normal || ${words[1]:-} == home ]] ||
          die "$scenario_file:$at: site is normal or home"
        site=${words[1]}
        ;;
      router)
        ((${#words[@]} == 9)) || die "$scenario_file:$at: a router line has 8 columns"
        [[ ${words[1]} =~ ^[a-z]{1,10}$ ]] || die "$scenario_file:$at: router names are 1-10 letters"
        local column
        for column in 2:delay 3:jitter 4:loss 5:rate 6:queue 8:mtu; do
          number_or_none "${words[${column%%:*}]}" "$at" "${column#*:}"
        done
        [[ ${words[7]} =~ ^(answers|silent|limited)$ ]] ||
          die "$scenario_file:$at: icmp is answers, silent or limited"
        [[ (${words[5]} == - && ${words[6]} == -) || (${words[5]} != - && ${words[6]} != -) ]] ||
          die "$scenario_file:$at: rate and queue go together"
        r_name+=("${words[1]}") r_delay+=("${words[2]}") r_jitter+=("${words[3]}")
        r_loss+=("${words[4]}") r_rate+=("${words[5]}") r_queue+=("${words[6]}")
        r_icmp+=("${words[7]}") r_mtu+=("${words[8]}")
        ;;
      world)
        ((${#words[@]} == 3)) || die "$scenario_file:$at: a world line has 2 columns"
        number_or_none "${words[1]}" "$at" delay
        number_or_none "${words[2]}" "$at" jitter
        world_delay=${words[1]} world_jitter=${words[2]}
        ;;
      resolver)
        [[ ${words[2]:-} =~ ^(drop-first|servfail|refused|silent|no-aaaa|closed)$ ]] ||
          die "$scenario_file:$at: resolver ADDRESS drop-first|servfail|refused|silent|no-aaaa|closed"
        resolver_fault[${words[1]}]=${words[2]}
        ;;
      system-resolvers) system_resolvers=("${words[@]:1}") ;;
      portal) portal=yes ;;
      proxy)
        [[ ${words[1]:-} =~ ^[0-9]+$ ]] || die "$scenario_file:$at: proxy PORT"
        proxy_port=${words[1]}
        ;;
      misbehave) scenario_misbehave+=("${words[1]:?}") ;;
      *) die "$scenario_file:$at: unknown line '${words[0]}'" ;;
    esac
  done <"$scenario_file"
  [[ -n $site ]] || die "$scenario_file: no site line"
  if [[ $portal == yes || -n $proxy_port ]] && ((${#r_name[@]} == 0)); then
    die "$scenario_file: a portal or proxy needs a gateway router"
  fi
  if ((${#r_name[@]})) && [[ ${r_mtu[0]} != - ]]; then
    die "$scenario_file: the MTU step must lie between two routers, not below the gateway"
  fi
  local address
  for address in "${!resolver_fault[@]}" "${system_resolvers[@]}"; do
    [[ $address =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "$scenario_file: bad address $address"
  done
}
