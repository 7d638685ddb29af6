# fish completion for maskery: the keywords that may stand in each position.
function __maskery_candidates
    set -l w (commandline -opc)[2..-1]
    set -l json 0
    if test "$w[1]" = --json
        set -e w[1]
        set json 1
    end
    set -l n (count $w)
    # The named sets, which stand wherever a list file or a networks word does.
    set -l sets @this-network @private-use @shared @loopback @link-local @documentation @benchmarking @multicast @reserved @mapped @nat64 @6to4 @teredo @special @global @non-global
    switch "$w[1]"
        case ''
            echo inet\ninet6\narpa4\narpa6\nint6\nstf\nzones\nmerge\ngrep\ncontains\nsplit\nbatch\nclass\ndiff\ncount\ncompare
            test $json -eq 0; and echo --json\n--help\n--version
        case inet inet6
            if test $n -eq 1
                echo hosts
            else if test $n -eq 2
                if test "$w[2]" = hosts
                    return
                else if string match -q '*/*' -- $w[2]
                    echo print
                else if test "$w[1]" = inet
                    echo netmask\nmask\nprefixlen
                else
                    echo netmask\nprefixlen
                end
            else if test $n -eq 3
                string match -q '*/*' -- $w[2]; and test "$w[3]" != print; and echo print
            else if contains -- $w[3] netmask mask prefixlen; and not contains -- print $w[4..-1]
                echo print
            end
        case stf
            test $n -eq 1; and echo inet\ninet6
        case zones
            if test $n -eq 1
                echo inet\ninet6
            else if test $n -eq 3; and not string match -q '*/*' -- $w[3]
                if test "$w[2]" = inet
                    echo netmask\nmask\nprefixlen
                else
                    echo netmask\nprefixlen
                end
            else if test $n -ge 3; and test "$w[2]" = inet
                set -l network_end 3
                string match -q '*/*' -- $w[3]; or set network_end 5
                if test $n -ge $network_end
                    set -l rest $w[(math $network_end + 1)..-1]
                    if test $n -eq $network_end
                        set rest
                    end
                    contains -- rfc2317 $rest; or contains -- rfc4183 $rest; or contains -- range $rest
                    or echo rfc2317\nrfc4183\nrange
                    contains -- cnames $rest; or echo cnames
                end
            end
        case merge
            set -l cur (commandline -ct)
            if string match -q -- '@*' $cur
                printf '%s\n' $sets
            else if test "$w[-1]" = --format
                echo cidr\nranges\nnetmask\nwildcard\nnft\nipset\nbird\ncisco\njuniper
            else if contains -- "$w[-1]" --name --table --reduce
            else if test "$w[-1]" != --except; and string match -q -- '-*' $cur
                echo --ranges\n--skip-bad\n--common\n--except\n--reduce\n--delegated\n--country\n--status\n--unmap\n--format\n--name\n--table\n--bare-hosts
            else
                __fish_complete_path $cur
            end
        case grep
            set -l cur (commandline -ct)
            set -l positional 0
            set -l skip 0
            for k in $w[2..-1]
                if test $skip -eq 1
                    set skip 0
                    continue
                end
                if test "$k" = --in
                    set positional 1
                    break
                end
                if test "$k" = --field
                    set skip 1
                    continue
                end
                string match -q -- '-*' $k; or set positional (math $positional + 1)
            end
            if test "$w[-1]" = --field
                # a number
            else if string match -q -- '@*' $cur; and begin; test "$w[-1]" = --in; or test $positional -eq 0; end
                printf '%s\n' $sets
            else if test "$w[-1]" != --in; and string match -q -- '-*' $cur
                echo --invert\n--count\n--quiet\n--which\n--in\n--first\n--field\n--line-number\n--with-filename\n--no-filename\n--skip-bad\n--delegated\n--country\n--status\n--unmap
            else if test "$w[-1]" = --in; or contains -- --in $w; or test (count $w) -ge 2
                __fish_complete_path $cur
            end
        case split
            set -l cur (commandline -ct)
            # Its options may stand anywhere: the split's own words are the others.
            set -l own
            set -l skip 0
            for i in (seq 2 $n)
                if test $skip -eq 1
                    set skip 0
                    continue
                end
                switch $w[$i]
                    case --except --country --status --format --name --table
                        set skip 1
                    case '--except=*' '--country=*' '--status=*' '--format=*' '--name=*' '--table=*' --bare-hosts --
                    case '*'
                        set -a own $w[$i]
                end
            end
            if test "$w[-1]" = --except; and string match -q -- '@*' $cur
                printf '%s\n' $sets
            else if test "$w[-1]" = --except
                __fish_complete_path $cur
            else if test "$w[-1]" = --format
                echo cidr\nranges\nnetmask\nwildcard\nnft\nipset\nbird\ncisco\njuniper
            else if contains -- "$w[-1]" --name --table
            else if string match -q -- '-*' $cur
                echo --except\n--delegated\n--country\n--status\n--unmap\n--format\n--name\n--table\n--bare-hosts
            else if test (count $own) -eq 0
                echo inet\ninet6
            else if test (count $own) -eq 2
                echo hosts
            end
        case contains
            set -l cur (commandline -ct)
            if string match -q -- '@*' $cur; and begin; test $n -eq 1; or test "$w[-1]" = --in; end
                printf '%s\n' $sets
            else if test "$w[-1]" = --in
                __fish_complete_path $cur
            else if string match -q -- '-*' $cur
                echo --in\n--skip-bad\n--delegated\n--country\n--status\n--unmap
            end
        case batch
            __fish_complete_path (commandline -ct)
        case diff count compare
            set -l cur (commandline -ct)
            if string match -q -- '@*' $cur
                printf '%s\n' $sets
            else if string match -q -- '-*' $cur
                switch $w[1]
                    case diff
                        echo --ranges\n--quiet\n--skip-bad
                    case count
                        echo --skip-bad
                    case compare
                        echo --csv\n--header\n--skip-bad
                end
            else
                __fish_complete_path $cur
            end
    end
end
complete -c maskery -f -a '(__maskery_candidates)'
