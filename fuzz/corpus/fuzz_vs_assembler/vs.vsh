; Plain parts: scaled by the item, placed by c0-c3.
vs.1.1
dcl_position v0
dcl_color v2
dcl_texcoord v3
mul r0.xyz, v0, c8             ; item scale
mov r0.w, c6.x
m4x4 oPos, r0, c0
mov oD0, v2
mad oT0.xy, c7, c7.z, v3        ; uv + offset x moveUV flag
