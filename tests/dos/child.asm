; CHILD.COM: a child program that ends with exit code 7.
org 100h
        mov ax, 4C07h
        int 21h
