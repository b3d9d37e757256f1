; A DOS program that waits like a menu, for the bench's DOSBox pair: it shows a red
; picture in mode 13h, runs a 500 Hz timer of its own and halts between ticks until a
; key is pressed. Built with MUSIC=1 it also plays a loop of notes on the OPL2 (ports
; 0x388/0x389) from the timer, four notes a second on three voices.
;   nasm -f bin -DMUSIC=1 -o music.com wait.asm
;   nasm -f bin -DMUSIC=0 -o silent.com wait.asm
        cpu 8086
        org 0x100

%ifndef MUSIC
%define MUSIC 0
%endif

RELOAD  equ 2386                ; 1193182 / 2386 = 500.08 Hz
NOTE_TICKS equ 125              ; a note every 250 ms

start:
        mov ax, 0x0013          ; 320 x 200, 256 colours
        int 0x10
        mov ax, 0xA000
        mov es, ax
        xor di, di
        mov cx, 32000
        mov ax, 0x2828          ; colour 40 of the default palette: pure red
        rep stosw

%if MUSIC
        call opl_setup
%endif
        ; The timer interrupt: ours, with the old handler's vector kept.
        mov ax, 0x3508
        int 0x21
        mov [old_off], bx
        mov [old_seg], es
        mov dx, timer
        mov ax, 0x2508
        int 0x21
        cli
        mov al, 0x36
        out 0x43, al
        mov ax, RELOAD
        out 0x40, al
        mov al, ah
        out 0x40, al
        sti

wait_key:
        hlt
        mov ah, 1               ; a key waiting?
        int 0x16
        jz wait_key
        xor ah, ah
        int 0x16

        cli
        mov al, 0x36
        out 0x43, al
        xor al, al              ; the BIOS's 18.2 Hz
        out 0x40, al
        out 0x40, al
        push ds
        lds dx, [old_off]
        mov ax, 0x2508
        int 0x21
        pop ds
        sti
%if MUSIC
        mov bl, 0xB0            ; every voice off
.off:   mov al, bl
        xor ah, ah
        call opl_write
        inc bl
        cmp bl, 0xB3
        jne .off
%endif
        mov ax, 0x0003
        int 0x10
        mov ax, 0x4C00
        int 0x21

timer:
        push ax
        push ds
        mov ax, cs
        mov ds, ax
%if MUSIC
        dec word [countdown]
        jnz .eoi
        mov word [countdown], NOTE_TICKS
        push bx
        push si
        call next_note
        pop si
        pop bx
.eoi:
%endif
        ; The BIOS clock keeps its own rate: its handler every 27th tick or so.
        add word [chain], 65536 / 27
        jnc .own
        pop ds
        pop ax
        jmp far [cs:old_off]
.own:
        mov al, 0x20
        out 0x20, al
        pop ds
        pop ax
        iret

%if MUSIC
; AL = register, AH = value. The waits of a real card: 6 and 35 reads of the status port.
opl_write:
        push cx
        push dx
        mov dx, 0x388
        out dx, al
        mov cx, 6
.w1:    in al, dx
        loop .w1
        inc dx
        mov al, ah
        out dx, al
        dec dx
        mov cx, 35
.w2:    in al, dx
        loop .w2
        pop dx
        pop cx
        ret

opl_setup:
        mov si, instrument
.next:  lodsw                   ; AL register, AH value
        cmp al, 0xFF
        je .done
        call opl_write
        jmp .next
.done:  ret

; Each voice (0 to 2) key off, then on at the next note of its line, five notes apart.
next_note:
        xor bx, bx
.voice: mov al, 0xB0
        add al, bl
        xor ah, ah
        call opl_write          ; key off
        mov al, 5
        mul bl
        add ax, [step]
        and ax, 15
        shl ax, 1
        mov si, ax
        mov ax, [notes + si]
        push ax
        mov ah, al
        mov al, 0xA0
        add al, bl
        call opl_write          ; F-number, low byte
        pop ax
        mov al, 0xB0
        add al, bl
        or ah, 0x20             ; key on, block and F-number's high bits
        call opl_write
        inc bl
        cmp bl, 3
        jb .voice
        inc word [step]
        ret

; Register, value: a soft organ on voices 0 to 2 (operators 0 and 3, 1 and 4, 2 and 5).
instrument:
        db 0x01, 0x20
        db 0x20, 0x21, 0x21, 0x21, 0x22, 0x21, 0x23, 0x21, 0x24, 0x21, 0x25, 0x21
        db 0x40, 0x10, 0x41, 0x10, 0x42, 0x10, 0x43, 0x00, 0x44, 0x00, 0x45, 0x00
        db 0x60, 0xF4, 0x61, 0xF4, 0x62, 0xF4, 0x63, 0xF4, 0x64, 0xF4, 0x65, 0xF4
        db 0x80, 0x77, 0x81, 0x77, 0x82, 0x77, 0x83, 0x77, 0x84, 0x77, 0x85, 0x77
        db 0xC0, 0x00, 0xC1, 0x00, 0xC2, 0x00
        db 0xFF, 0x00
; F-number's low byte, then block << 2 | F-number bits 8 and 9 (block 4).
notes:
        dw 0x1157, 0x1182, 0x11B0, 0x11CA, 0x1202, 0x1241, 0x1285, 0x12B0
        dw 0x1285, 0x1241, 0x1202, 0x11CA, 0x11B0, 0x1182, 0x1157, 0x1144
countdown: dw NOTE_TICKS
step:   dw 0
%endif

chain:  dw 0
old_off: dw 0
old_seg: dw 0
