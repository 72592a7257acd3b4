; Attached parts: the scaled position moved by the attach vector c9,
; then carried by the attach matrix c10-c13 (p x M), then placed by c0-c3.
vs.1.1
dcl_position v0
dcl_color v2
dcl_texcoord v3
mul r0.xyz, v0, c8
add r0.xyz, r0, c9
mul r1, r0.x, c10
mad r1, r0.y, c11, r1
mad r1, r0.z, c12, r1
add r1, r1, c13
m4x4 oPos, r1, c0
mov oD0, v2
mad oT0.xy, c7, c7.z, v3        ; uv + offset x moveUV flag
