; DOSOPS.COM: runs the operations listed in Y:\OPS.TXT through INT 21h, the
; way a DOS C library carries out its stdio calls, and writes each line of
; OPS.TXT followed by " -> " and what DOS answered to Y:\RESULT.TXT. Paths in
; the operations are DOS paths as given, on the current drive C:.
;
;   O mode path    open (mode as fopen's: r r+ w w+ wx a a+) -> ok | error N
;   R n            read n bytes                             -> count "bytes"
;   W text         write the rest of the line               -> count
;   S offset how   seek (how 0 start, 1 current, 2 end)     -> position
;   C              close                                    -> ok
;   E NAME         environment lookup                       -> "value" | unset
;   X path         run a child program and wait for it      -> exit code
;   V              DOS version                              -> major.minor
;   H n            work on handle slot n (0 to 31) from now on  -> ok
; A failed call answers "error N" with DOS's error code. O, R, W, S and C work
; on the slot chosen last (0 at the start), so that several files can be open
; at once; after a close or a failed open, calls on the slot answer error 6
; (invalid handle). Mode wx creates a new file (function 5Bh), failing where
; one exists. RESULT.TXT is made at the end, once every slot is closed, so
; that the program holds no handle of its own while the operations run.
cpu 386
org 100h

OPS_MAX equ 8192
OUT_MAX equ 16384
DATA_MAX equ 1024
NO_HANDLE equ 0FFFFh                ; DOS answers it with error 6, invalid handle
SLOTS equ 32

start:
        mov sp, stack_top
        ; Give back the memory past the program, so that a child can run.
        mov bx, program_end + 15
        shr bx, 4
        mov ah, 4Ah
        int 21h

        mov ax, 3D00h
        mov dx, ops_name
        int 21h
        jc quit
        mov bx, ax
        mov ah, 3Fh
        mov cx, OPS_MAX - 1
        mov dx, ops
        int 21h
        mov di, ops
        add di, ax
        mov byte [di], 0
        mov ah, 3Eh
        int 21h
        mov word [outp], outbuf
        mov di, handles
        mov cx, SLOTS
        mov ax, NO_HANDLE
        rep stosw
        mov word [slot], handles
        mov si, ops

next_line:
        cmp byte [si], 0
        je finish
        mov di, line
.copy:
        lodsb
        test al, al
        jz .end0
        cmp al, 13
        je .end
        cmp al, 10
        je .end
        stosb
        jmp .copy
.end0:
        dec si
.end:
        mov byte [di], 0
        cmp di, line
        je next_line
        push si
        mov si, line
        call emit_str
        mov si, arrow
        call emit_str
        call run_line
        mov al, 13
        call emit_char
        mov al, 10
        call emit_char
        pop si
        jmp next_line

finish:
        ; Every handle still open is closed, then the results are written.
        mov si, handles
        mov cx, SLOTS
.close:
        lodsw
        cmp ax, NO_HANDLE
        je .closed
        mov bx, ax
        mov ah, 3Eh
        int 21h
.closed:
        loop .close
        mov ah, 3Ch
        xor cx, cx
        mov dx, out_name
        int 21h
        jc quit
        mov [out_handle], ax
        mov bx, ax
        mov cx, [outp]
        sub cx, outbuf
        mov dx, outbuf
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
quit:
        mov ax, 4C00h
        int 21h

; The operation of the line in `line`.
run_line:
        mov al, [line]
        mov si, line + 2
        cmp al, 'O'
        je op_open
        cmp al, 'R'
        je op_read
        cmp al, 'W'
        je op_write
        cmp al, 'S'
        je op_seek
        cmp al, 'C'
        je op_close
        cmp al, 'E'
        je op_env
        cmp al, 'X'
        je op_exec
        cmp al, 'V'
        je op_version
        cmp al, 'H'
        je op_slot
        mov si, unknown
        jmp emit_str

op_open:
        mov byte [append], 0
        mov di, [slot]
        mov word [di], NO_HANDLE
        mov bl, [si]                ; r, w or a
        xor bh, bh                  ; '+' seen
        mov byte [new_file], 0      ; 'x' seen
.mode:
        inc si
        mov al, [si]
        test al, al
        jz .bad
        cmp al, ' '
        je .path
        cmp al, 'x'
        jne .plus
        mov byte [new_file], 1
        jmp .mode
.plus:
        cmp al, '+'
        jne .mode
        mov bh, 1
        jmp .mode
.path:
        inc si
        mov dx, si
        cmp bl, 'r'
        je .read
        cmp bl, 'w'
        jne .not_create
        cmp byte [new_file], 0
        je .create
        mov ah, 5Bh
        xor cx, cx
        int 21h
        jmp .done
.not_create:
        cmp bl, 'a'
        je .append
.bad:
        mov si, unknown
        jmp emit_str
.read:
        mov al, 0
        add al, bh
        add al, bh                  ; r 0, r+ 2
        mov ah, 3Dh
        int 21h
        jmp .done
.create:
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jmp .done
.append:
        mov byte [append], 1
        mov al, 1
        add al, bh                  ; a 1, a+ 2
        mov ah, 3Dh
        push dx
        int 21h
        pop dx
        jnc .done
        cmp ax, 2
        jne .failed
        mov ah, 3Ch
        xor cx, cx
        int 21h
.done:
        jc .failed
        mov di, [slot]
        mov [di], ax
        mov si, ok
        jmp emit_str
.failed:
        jmp emit_error

op_read:
        call parse_number
        mov cx, ax
        mov ah, 3Fh
        mov di, [slot]
        mov bx, [di]
        mov dx, data
        int 21h
        jc emit_error
        mov cx, ax
        call emit_word
        mov al, ' '
        call emit_char
        mov al, '"'
        call emit_char
        mov si, data
        jcxz .closing
.byte:
        lodsb
        call emit_escaped
        loop .byte
.closing:
        mov al, '"'
        jmp emit_char

op_write:
        cmp byte [append], 0
        je .write
        push si
        mov ax, 4202h
        mov di, [slot]
        mov bx, [di]
        xor cx, cx
        xor dx, dx
        int 21h
        pop si
.write:
        mov dx, si
        mov di, si
        xor cx, cx
.length:
        cmp byte [di], 0
        je .go
        inc di
        inc cx
        jmp .length
.go:
        mov ah, 40h
        mov di, [slot]
        mov bx, [di]
        int 21h
        jc emit_error
        jmp emit_word

op_seek:
        call parse_number
        push ax
        push dx
        call parse_number
        mov bl, al                  ; how
        pop cx                      ; high word of the offset
        pop dx                      ; low word
        mov al, bl
        mov ah, 42h
        mov di, [slot]
        mov bx, [di]
        int 21h
        jc emit_error
        jmp emit_number

op_close:
        mov ah, 3Eh
        mov di, [slot]
        mov bx, [di]
        mov word [di], NO_HANDLE
        int 21h
        jc emit_error
        mov si, ok
        jmp emit_str

op_env:
        ; The environment block: NAME=value strings, an empty one last.
        push ds
        mov es, [2Ch]
        xor di, di
.entry:
        cmp byte [es:di], 0
        je .unset
        mov bx, si
.compare:
        mov al, [bx]
        test al, al
        jz .name_end
        cmp al, [es:di]
        jne .skip
        inc bx
        inc di
        jmp .compare
.name_end:
        cmp byte [es:di], '='
        je .found
.skip:
        cmp byte [es:di], 0
        je .next
        inc di
        jmp .skip
.next:
        inc di
        jmp .entry
.found:
        inc di
        mov al, '"'
        call emit_char
.value:
        mov al, [es:di]
        test al, al
        jz .closing
        call emit_escaped
        inc di
        jmp .value
.closing:
        pop ds
        push ds
        pop es
        mov al, '"'
        jmp emit_char
.unset:
        pop ds
        push ds
        pop es
        mov si, unset
        jmp emit_str

op_exec:
        mov [exec_tail + 2], cs
        mov [exec_fcb1 + 2], cs
        mov [exec_fcb2 + 2], cs
        mov dx, si
        mov bx, exec_block
        mov [saved_sp], sp
        mov ax, 4B00h
        int 21h
        ; DOS 2 keeps no register but CS and IP over a child's run.
        mov bx, cs
        mov ds, bx
        mov es, bx
        cli
        mov ss, bx
        mov sp, [saved_sp]
        sti
        jc emit_error
        mov ah, 4Dh
        int 21h
        xor ah, ah
        jmp emit_word

op_version:
        mov ah, 30h
        int 21h
        push ax
        xor ah, ah
        call emit_word
        mov al, '.'
        call emit_char
        pop ax
        mov al, ah
        xor ah, ah
        jmp emit_word

op_slot:
        call parse_number
        and ax, SLOTS - 1
        shl ax, 1
        add ax, handles
        mov [slot], ax
        mov si, ok
        jmp emit_str

; "error N" for the DOS error code in AX.
emit_error:
        push ax
        mov si, error
        call emit_str
        pop ax
        jmp emit_word

; The unsigned decimal number at si (spaces before it skipped) in dx:ax;
; si ends past it.
parse_number:
        xor eax, eax
.space:
        cmp byte [si], ' '
        jne .digit
        inc si
        jmp .space
.digit:
        movzx ebx, byte [si]
        sub bl, '0'
        jb .done
        cmp bl, 9
        ja .done
        imul eax, eax, 10
        add eax, ebx
        inc si
        jmp .digit
.done:
        mov edx, eax
        shr edx, 16
        ret

; Appends the unsigned number ax, or dx:ax, in decimal.
emit_word:
        xor dx, dx
emit_number:
        push cx
        push si
        shl edx, 16
        mov dx, ax
        mov eax, edx
        mov ecx, 10
        xor si, si
.divide:
        xor edx, edx
        div ecx
        push dx
        inc si
        test eax, eax
        jnz .divide
.put:
        pop ax
        add al, '0'
        call emit_char
        dec si
        jnz .put
        pop si
        pop cx
        ret

; Appends the byte in al, as itself when printable, else as \xHH; '"' and
; '\' are escaped.
emit_escaped:
        cmp al, '"'
        je .escape
        cmp al, '\'
        je .escape
        cmp al, 32
        jb .hex
        cmp al, 126
        ja .hex
        jmp emit_char
.escape:
        push ax
        mov al, '\'
        call emit_char
        pop ax
        jmp emit_char
.hex:
        push ax
        mov al, '\'
        call emit_char
        mov al, 'x'
        call emit_char
        pop ax
        push ax
        shr al, 4
        call emit_digit
        pop ax
        and al, 0Fh
emit_digit:
        add al, '0'
        cmp al, '9'
        jbe emit_char
        add al, 7
emit_char:
        push di
        mov di, [outp]
        cmp di, outbuf + OUT_MAX
        jae .full
        mov [di], al
        inc word [outp]
.full:
        pop di
        ret

; Appends the zero-terminated string at si.
emit_str:
        push ax
.next:
        lodsb
        test al, al
        jz .done
        call emit_char
        jmp .next
.done:
        pop ax
        ret

ops_name db 'Y:\OPS.TXT', 0
out_name db 'Y:\RESULT.TXT', 0
arrow db ' -> ', 0
ok db 'ok', 0
error db 'error ', 0
unset db 'unset', 0
unknown db 'unknown operation', 0
empty_tail db 0, 13
exec_block:
        dw 0                        ; the parent's environment
exec_tail dw empty_tail, 0
exec_fcb1 dw fcb, 0
exec_fcb2 dw fcb, 0
fcb times 16 db 0

section .bss
handles resw SLOTS
slot resw 1
new_file resb 1
out_handle resw 1
append resb 1
saved_sp resw 1
outp resw 1
line resb 256
data resb DATA_MAX
ops resb OPS_MAX
outbuf resb OUT_MAX
stack resb 1024
stack_top:
program_end:
