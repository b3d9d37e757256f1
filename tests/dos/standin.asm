; STANDIN.COM: a DOS stand-in for the main game, for the tests of the loop under DOSBox.
; It reads the front-end's choice from PARAM.DAT (character, column, input device,
; sound), says it on the console and writes the outcome of a play in its place:
; first-start flag 0, score = 100 x character + 10 x column, the input device and sound
; as they came. Switches on its command line:
;   /N  leave without writing anything (a play that left no record)
;   /W  wait for a key before leaving
; Build: nasm -f bin -o STANDIN.COM standin.asm

        cpu     8086
        org     100h

start:
        cld
        call    readSwitches

        mov     ax, 3D00h               ; open PARAM.DAT for reading
        mov     dx, paramName
        int     21h
        jc      noChoice
        mov     bx, ax
        mov     ah, 3Fh                 ; read up to 4 bytes
        mov     cx, 4
        mov     dx, choice
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh                 ; close
        int     21h
        pop     ax
        popf
        jc      noChoice
        cmp     ax, 4
        jne     noChoice

        ; "character C, column K" on the console.
        mov     dx, sayChoice
        call    print
        mov     al, [choice]
        call    printDigit
        mov     dx, sayColumn
        call    print
        mov     al, [choice + 1]
        call    printDigit
        mov     dx, lineEnd
        call    print

        test    byte [switches], SWITCH_NO_RECORD
        jnz     leaveUnwritten

        ; score = 100 x character + 10 x column
        mov     al, [choice]
        mov     ah, 0
        mov     cx, 100
        mul     cx
        mov     bx, ax
        mov     al, [choice + 1]
        mov     ah, 0
        mov     cl, 10
        mul     cl
        add     ax, bx
        mov     [record + 1], ax
        mov     al, [choice + 2]
        mov     [record + 3], al
        mov     al, [choice + 3]
        mov     [record + 4], al

        mov     ah, 3Ch                 ; create PARAM.DAT, normal attributes
        xor     cx, cx
        mov     dx, paramName
        int     21h
        jc      cannotWrite
        mov     bx, ax
        mov     ah, 40h                 ; write the 5-byte record
        mov     cx, 5
        mov     dx, record
        int     21h
        jc      cannotWrite
        cmp     ax, 5
        jne     cannotWrite
        mov     ah, 3Eh
        int     21h
        mov     dx, sayWritten
        call    print
        mov     al, 0
        jmp     finish

leaveUnwritten:
        mov     dx, sayUnwritten
        call    print
        mov     al, 0
        jmp     finish

noChoice:
        mov     dx, sayNoChoice
        call    print
        mov     al, 1
        jmp     finish

cannotWrite:
        mov     dx, sayCannotWrite
        call    print
        mov     al, 1

finish:
        test    byte [switches], SWITCH_WAIT
        jz      .exit
        push    ax
        mov     dx, sayPressKey
        call    print
        mov     ah, 08h                 ; wait for a key, no echo
        int     21h
        pop     ax
.exit:
        mov     ah, 4Ch
        int     21h

; The command tail at 80h: a length byte, then the text. /N and /W in either case.
readSwitches:
        mov     si, 81h
        mov     cl, [80h]
        mov     ch, 0
.next:
        jcxz    .done
        lodsb
        dec     cx
        cmp     al, '/'
        jne     .next
        jcxz    .done
        lodsb
        dec     cx
        and     al, 0DFh                ; upper case
        cmp     al, 'N'
        jne     .notN
        or      byte [switches], SWITCH_NO_RECORD
.notN:
        cmp     al, 'W'
        jne     .next
        or      byte [switches], SWITCH_WAIT
        jmp     .next
.done:
        ret

; DS:DX: a '$'-ended text.
print:
        mov     ah, 09h
        int     21h
        ret

; AL: 0..9 as a digit, anything else as '?'.
printDigit:
        cmp     al, 9
        jbe     .digit
        mov     al, '?' - '0'
.digit:
        add     al, '0'
        mov     dl, al
        mov     ah, 02h
        int     21h
        ret

SWITCH_NO_RECORD equ 1
SWITCH_WAIT      equ 2

paramName       db      'PARAM.DAT', 0
sayChoice       db      'DOS stand-in: character $'
sayColumn       db      ', column $'
lineEnd         db      13, 10, '$'
sayWritten      db      'Score written to PARAM.DAT.', 13, 10, '$'
sayUnwritten    db      'Left without a record.', 13, 10, '$'
sayNoChoice     db      'PARAM.DAT holds no choice.', 13, 10, '$'
sayCannotWrite  db      'PARAM.DAT cannot be written.', 13, 10, '$'
sayPressKey     db      'Press a key.$'
switches        db      0
choice          times 4 db 0
record          db      0, 0, 0, 0, 0
