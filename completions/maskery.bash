# bash completion for maskery: the keywords that may stand in each position.
#
# The words are taken from the line itself, split at white space only: bash's own
# COMP_WORDS also splits at ":", which would cut an IPv6 address into several words.
_maskery() {
  local line=${COMP_LINE:0:COMP_POINT} cur=""
  local -a w
  read -ra w <<<"$line"
  if [[ $line != *[[:space:]] && ${#w[@]} -gt 0 ]]; then
    cur=${w[-1]}
    unset 'w[-1]'
  fi
  w=("${w[@]:1}")  # the words before the one being completed, without the program
  local json=""
  if [[ ${w[0]-} == --json ]]; then
    w=("${w[@]:1}")
    json=1
  fi
  local words="" files=""
  # The named sets, which stand wherever a list file or a networks word does.
  local sets="@this-network @private-use @shared @loopback @link-local @documentation @benchmarking @multicast @reserved @mapped @nat64 @6to4 @teredo @special @global @non-global"
  case ${w[0]-} in
    "") words="inet inet6 arpa4 arpa6 int6 stf zones merge grep contains split batch class diff count compare"
        [[ -z $json ]] && words+=" --json --help --version" ;;
    inet | inet6)
      case ${#w[@]} in
        1) words="hosts" ;;  # or an address
        2) case ${w[1]} in
             hosts) ;;
             */*) words="print" ;;
             *) if [[ ${w[0]} == inet ]]; then words="netmask mask prefixlen"; else words="netmask prefixlen"; fi ;;
           esac ;;
        3) [[ ${w[1]} == */* && ${w[2]} != print ]] && words="print" ;;
        *) case ${w[2]} in
             netmask | mask | prefixlen)
               [[ ${#w[@]} -ge 4 && " ${w[*]:3} " != *" print "* ]] && words="print" ;;
           esac ;;
      esac ;;
    stf) [[ ${#w[@]} -eq 1 ]] && words="inet inet6" ;;
    zones)
      case ${#w[@]} in
        1) words="inet inet6" ;;
        2) ;;  # the network
        *) local network_end=3
           [[ ${w[2]} != */* ]] && network_end=5
           if [[ ${#w[@]} -eq 3 && ${w[2]} != */* ]]; then
             if [[ ${w[1]} == inet ]]; then words="netmask mask prefixlen"; else words="netmask prefixlen"; fi
           elif [[ ${#w[@]} -ge $network_end ]]; then
             local rest=" ${w[*]:network_end} " style=""
             [[ ${w[1]} == inet && $rest != *" rfc2317 "* && $rest != *" rfc4183 "* && $rest != *" range "* ]] &&
               style="rfc2317 rfc4183 range"
             words=$style
             [[ ${w[1]} == inet && $rest != *" cnames "* ]] && words+=" cnames"
           fi ;;
      esac ;;
    merge)
      if [[ $cur == @* ]]; then
        words=$sets
      elif [[ ${w[-1]} == --except ]]; then
        files=1
      elif [[ ${w[-1]} == --format ]]; then
        words="cidr ranges netmask wildcard nft ipset bird cisco juniper"
      elif [[ ${w[-1]} == --name || ${w[-1]} == --table || ${w[-1]} == --reduce ]]; then
        words=""
      elif [[ $cur == -* ]]; then
        words="--ranges --skip-bad --common --except --reduce --delegated --unmap --format --name --table --bare-hosts"
        # The filters of --delegated: listed with every option, else only after it.
        [[ $cur == - || $cur == -- || " ${w[*]} " == *" --delegated "* ]] && words+=" --country --status"
      else
        files=1
      fi ;;
    grep)
      local positional=0 k
      for ((k = 1; k < ${#w[@]}; k++)); do
        [[ ${w[k]} == --in ]] && { positional=1; break; }
        [[ ${w[k]} == --field ]] && { k=$((k + 1)); continue; }
        [[ ${w[k]} != -* ]] && positional=$((positional + 1))
      done
      if [[ $cur == @* && ( ${w[-1]} == --in || $positional -eq 0 ) ]]; then
        words=$sets
      elif [[ ${w[-1]} == --in ]]; then
        files=1
      elif [[ ${w[-1]} == --field ]]; then
        words=""  # a number
      elif [[ $cur == -* ]]; then
        words="--invert --count --quiet --which --in --first --field --line-number --with-filename --no-filename --skip-bad --delegated --unmap"
        # The filters of --delegated: listed with every option, else only after it.
        [[ $cur == - || $cur == -- || " ${w[*]} " == *" --delegated "* ]] && words+=" --country --status"
      elif [[ " ${w[*]} " == *" --in "* || ${#w[@]} -ge 2 ]]; then
        files=1  # past the networks: the files to search
      fi ;;
    split)
      # Its options may stand anywhere: the split's own words are the others.
      local -a own=()
      local i
      for ((i = 1; i < ${#w[@]}; i++)); do
        case ${w[i]} in
          --except | --country | --status | --format | --name | --table) i=$((i + 1)) ;;
          --except=* | --country=* | --status=* | --format=* | --name=* | --table=* | --bare-hosts | --) ;;
          *) own+=("${w[i]}") ;;
        esac
      done
      if [[ ${w[-1]} == --except && $cur == @* ]]; then
        words=$sets
      elif [[ ${w[-1]} == --except ]]; then
        files=1
      elif [[ ${w[-1]} == --format ]]; then
        words="cidr ranges netmask wildcard nft ipset bird cisco juniper"
      elif [[ ${w[-1]} == --name || ${w[-1]} == --table ]]; then
        words=""
      elif [[ $cur == -* ]]; then
        words="--except --delegated --unmap --format --name --table --bare-hosts"
        # The filters of --delegated: listed with every option, else only after it.
        [[ $cur == - || $cur == -- || " ${w[*]} " == *" --delegated "* ]] && words+=" --country --status"
      elif [[ ${#own[@]} -eq 0 ]]; then
        words="inet inet6"
      elif [[ ${#own[@]} -eq 2 ]]; then
        words="hosts"  # after the family and the network
      fi ;;
    contains)
      if [[ $cur == @* && ( ${w[-1]} == --in || ${#w[@]} -eq 1 ) ]]; then
        words=$sets
      elif [[ ${w[-1]} == --in ]]; then
        files=1
      elif [[ $cur == -* ]]; then
        words="--in --skip-bad --delegated --unmap"
        # The filters of --delegated: listed with every option, else only after it.
        [[ $cur == - || $cur == -- || " ${w[*]} " == *" --delegated "* ]] && words+=" --country --status"
      fi ;;
    batch) files=1 ;;
    diff | count | compare)
      if [[ $cur == @* ]]; then
        words=$sets
      elif [[ $cur == -* ]]; then
        case ${w[0]} in
          diff) words="--ranges --quiet --skip-bad" ;;
          count) words="--skip-bad" ;;
          compare) words="--csv --header --skip-bad" ;;
        esac
      else
        files=1
      fi ;;
  esac
  if [[ -n $files ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
  fi
}
complete -F _maskery maskery
