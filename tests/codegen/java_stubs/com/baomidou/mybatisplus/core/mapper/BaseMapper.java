package com.baomidou.mybatisplus.core.mapper;

public interface BaseMapper<T> { }
